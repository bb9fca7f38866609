/*
 * Keeps a TCP connection to a KISS server and feeds its bytes to a live decoder that is built on
 * the load's decoder and the recorder. Start opens the recording before it connects; from then on
 * socket signals and three timers drive everything on the event loop. Refusals, timeouts and
 * hang-ups all end in ConnectionLost, which starts the wait for the next Connect. A failing
 * recorder or decoder instead ends in Stop followed by Failed.
 */
#include "ui/tnc_listener.h"

#include <QTcpSocket>
#include <QTimer>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "live/listen_status.h"

namespace orvilex {
namespace {

constexpr qint64 kReadBlock = 1 << 16;
constexpr qint64 kSocketBufferBytes = 1 << 20;  // bounds what a flood can queue

// Only an error without a fault of its own carries Qt's text.
std::string ReasonOf(QAbstractSocket::SocketError error, const QString& text) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return FaultReason(ConnectionFault::Refused);
    case QAbstractSocket::RemoteHostClosedError:
      return FaultReason(ConnectionFault::ClosedByServer);
    case QAbstractSocket::HostNotFoundError: return FaultReason(ConnectionFault::HostNotFound);
    case QAbstractSocket::SocketTimeoutError: return FaultReason(ConnectionFault::TimedOut);
    default: return FaultReason(ConnectionFault::Other, text.toStdString());
  }
}

}  // namespace

TncListener::TncListener(LoadState& state, QObject* parent) : QObject(parent), state_(state) {
  retryTimer_ = new QTimer(this);
  retryTimer_->setSingleShot(true);
  connect(retryTimer_, &QTimer::timeout, this, [this] { Connect(); });
  connectTimer_ = new QTimer(this);
  connectTimer_->setSingleShot(true);
  connect(connectTimer_, &QTimer::timeout, this, [this] {
    if (socket_ && !connected_) {
      socket_->abort();
      ConnectionLost(FaultReason(ConnectionFault::TimedOut));
    }
  });
  tickTimer_ = new QTimer(this);
  tickTimer_->setInterval(KissRecorder::kTickMs);
  connect(tickTimer_, &QTimer::timeout, this, [this] { Tick(); });
}

TncListener::~TncListener() { Stop(); }

Status TncListener::Start(const ListenAddress& address, const std::string& recordingPath) {
  Stop();
  address_ = address;
  const Status opened = recorder_.Open(recordingPath);
  // Failing here leaves the listener stopped: no decoder, no socket and no running timer.
  if (!opened.Ok()) return opened;
  decoder_ = std::make_unique<LiveStreamDecoder>(state_.Decoder, recorder_);
  listening_ = true;
  schedule_.Reset();
  tickTimer_->start();
  Connect();
  return Status::Success();
}

Status TncListener::Stop() {
  retryTimer_->stop();
  connectTimer_->stop();
  tickTimer_->stop();
  if (socket_) {
    // The signals are cut first because abort may emit disconnected, which would count as a lost
    // connection. deleteLater is needed because Stop can run inside a slot called by this very
    // socket, as when OnReadyRead fails.
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    socket_ = nullptr;
  }
  // The decoder was built on recorder_, so it ends its connection and goes before the recording is
  // closed.
  if (decoder_) decoder_->EndConnection();
  decoder_.reset();
  connected_ = false;
  const bool was = listening_;
  listening_ = false;
  // A second Stop, such as the destructor's after a failure, succeeds without closing the
  // recording again.
  if (!was) return Status::Success();
  return recorder_.Close();
}

void TncListener::Connect() {
  // ConnectionLost starts the retry timer after emitting Retrying, so if a slot called Stop there,
  // the timer still fires and must end here.
  if (!listening_) return;
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
  }
  socket_ = new QTcpSocket(this);
  socket_->setReadBufferSize(kSocketBufferBytes);
  connected_ = false;
  lost_ = false;
  connect(socket_, &QTcpSocket::connected, this, [this] { OnConnected(); });
  connect(socket_, &QTcpSocket::readyRead, this, [this] { OnReadyRead(); });
  connect(socket_, &QTcpSocket::errorOccurred, this,
          [this](QAbstractSocket::SocketError error) { OnSocketError(error); });
  connect(socket_, &QTcpSocket::disconnected, this, [this] { OnDisconnected(); });
  connectTimer_->start(times_.ConnectTimeoutMs);
  socket_->connectToHost(QString::fromStdString(address_.Host),
                         static_cast<quint16>(address_.Port));
}

void TncListener::OnConnected() {
  connectTimer_->stop();
  connected_ = true;
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
  // A server that went away without closing is noticed after the idle time
  // and three unanswered probes; a server quiet between passes answers them.
  const int fd = static_cast<int>(socket_->socketDescriptor());
  // With the default idle time of 60 s, a silent loss shows after about 60 + 3 * 10 = 90 s.
  const int idle = times_.KeepAliveIdleSeconds, interval = 10, count = 3;
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  decoder_->BeginConnection();
  emit Connected_();
}

void TncListener::OnReadyRead() {
  if (!socket_ || !decoder_) return;
  // Compared with the count after reading, so that one RecordsAdded covers all the blocks read in
  // this call, and none is sent if no record was completed.
  const std::uint64_t before = decoder_->Records();
  char block[kReadBlock];
  for (;;) {
    const qint64 n = socket_->read(block, sizeof block);
    if (n <= 0) break;
    // The waits start again from the first only once the server has sent
    // something: one that accepts and hangs up at once is not asked every
    // second.
    schedule_.Reset();
    const Status fed =
        decoder_->Feed(reinterpret_cast<const std::uint8_t*>(block), static_cast<std::size_t>(n));
    // Records decoded before the failure are announced first. Stop then clears socket_ and
    // decoder_, so the loop must not go on, and a slot of Failed already finds Listening() false.
    if (!fed.Ok()) {
      if (decoder_->Records() != before) emit RecordsAdded();
      Stop();
      emit Failed(QString::fromStdString(fed.Error));
      return;
    }
  }
  if (decoder_->Records() != before) emit RecordsAdded();
}

void TncListener::OnSocketError(QAbstractSocket::SocketError error) {
  ConnectionLost(ReasonOf(error, socket_ ? socket_->errorString() : QString()));
}

void TncListener::OnDisconnected() { ConnectionLost(FaultReason(ConnectionFault::ClosedByServer)); }

void TncListener::ConnectionLost(const std::string& reason) {
  // A server's hang-up raises both errorOccurred and disconnected. The first one sets lost_, so
  // the second neither uses up another wait nor restarts the timer.
  if (!listening_ || lost_) return;
  lost_ = true;
  connectTimer_->stop();
  // Bytes that came with the end of the connection are still taken.
  if (connected_ && socket_ && socket_->bytesAvailable() > 0) {
    OnReadyRead();
    // OnReadyRead stops the listener when feeding fails; no retry may follow that.
    if (!listening_) return;
  }
  if (decoder_) decoder_->EndConnection();
  connected_ = false;
  const int delay = schedule_.NextDelaySeconds();
  emit Retrying(QString::fromStdString(RetryingText(address_, reason, delay)));
  // The wait shown in the status text is the one used: a delay of 4 with the default unit gives
  // 4000 ms.
  retryTimer_->start(delay * times_.RetryUnitMs);
}

void TncListener::Tick() {
  // The recorder gets the same steady clock the decoder offers. A failure ends listening even when
  // no data arrives.
  const Status synced = recorder_.Tick(LiveStreamDecoder::SteadyClockMs());
  if (synced.Ok()) return;
  Stop();
  emit Failed(QString::fromStdString(synced.Error));
}

}  // namespace orvilex
