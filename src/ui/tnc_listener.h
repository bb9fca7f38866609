#pragma once
// Listening to a station's KISS TCP server in the window: a QTcpSocket
// (name look-up and connecting never block the event loop), the live
// decoder that appends to the load's records, and the recording. A refused
// or lost connection is tried again after 1, 2, 4 ... 30 s; a recording
// that cannot be written stops listening.

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "decoding/load_state.h"
#include "live/kiss_recorder.h"
#include "live/listen_address.h"
#include "live/live_stream_decoder.h"
#include "live/reconnect_schedule.h"
#include "util/status.h"

class QTcpSocket;
class QTimer;

namespace orvilex {

class TncListener : public QObject {
  Q_OBJECT

 public:
  // Times that tests make shorter.
  struct Times {
    int ConnectTimeoutMs = 10000;   // a connect without an answer counts as failed
    int RetryUnitMs = 1000;         // the waits are 1, 2, 4 ... 30 of these
    int KeepAliveIdleSeconds = 60;  // silence before the first keep-alive probe
  };

  explicit TncListener(LoadState& state, QObject* parent = nullptr);
  ~TncListener() override;

  void SetTimes(const Times& times) { times_ = times; }

  // Opens the recording (appending) and starts connecting. The records go
  // to state's store and raw log, decoded by its decoder. Failure: the
  // recording could not be opened ("<path>: <reason>").
  Status Start(const ListenAddress& address, const std::string& recordingPath);
  // Ends the connection and closes the recording; its failure, if any.
  Status Stop();

  bool Listening() const { return listening_; }
  bool Connected() const { return connected_; }
  const ListenAddress& Address() const { return address_; }
  const std::string& RecordingPath() const { return recorder_.Path(); }

 signals:
  void RecordsAdded();                       // the store has new records
  void Retrying(const QString& statusText);  // "HOST:PORT: <reason>, retrying in S s"
  void Connected_();                         // a connection was made
  void Failed(const QString& error);         // the recording failed; listening has stopped

 private:
  void Connect();
  void OnConnected();
  void OnReadyRead();
  void OnSocketError(QAbstractSocket::SocketError error);
  void OnDisconnected();
  void ConnectionLost(const std::string& reason);
  void Tick();

  LoadState& state_;
  Times times_;
  ListenAddress address_;
  KissRecorder recorder_;
  std::unique_ptr<LiveStreamDecoder> decoder_;
  QTcpSocket* socket_ = nullptr;
  QTimer* retryTimer_ = nullptr;
  QTimer* connectTimer_ = nullptr;
  QTimer* tickTimer_ = nullptr;
  ReconnectSchedule schedule_;
  bool listening_ = false;
  bool connected_ = false;
  bool lost_ = false;  // this attempt's loss was handled
};

}  // namespace orvilex
