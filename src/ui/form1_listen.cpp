// Form1's listening: "Listen to TNC…" starts a new load whose records come
// from a station's KISS TCP server and are recorded as they arrive;
// "Stop listening", the open command and Exit end it.
//
// The display follows the records in bursts: the navigator, the value boxes
// and the status line at most every kLiveDisplayMs, the chart (its marked
// record included) at most every kLiveChartMs (four times a second).

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "live/listen_status.h"
#include "live/live_stream_decoder.h"
#include "ui/form1.h"
#include "ui/history_chart.h"
#include "ui/qt_paths.h"
#include "ui/tnc_listener.h"
#include "util/paths.h"

namespace orvilex {
namespace {

constexpr int kLiveDisplayMs = 20;
constexpr int kLiveChartMs = 250;

}  // namespace

void Form1::CreateListener() {
  listener_ = new TncListener(state_, this);
  liveDisplayTimer_ = new QTimer(this);
  liveDisplayTimer_->setSingleShot(true);
  connect(liveDisplayTimer_, &QTimer::timeout, this, [this] { RefreshLiveDisplay(); });
  liveChartTimer_ = new QTimer(this);
  liveChartTimer_->setSingleShot(true);
  connect(liveChartTimer_, &QTimer::timeout, this, [this] { RedrawLiveChart(); });

  connect(listener_, &TncListener::RecordsAdded, this, [this] { RecordsArrived(); });
  connect(listener_, &TncListener::Connected_, this, [this] {
    SetStatus(QString::fromStdString(ListeningText(listener_->Address(), state_.Store.Count())));
  });
  connect(listener_, &TncListener::Retrying, this,
          [this](const QString& text) { SetStatus(text); });
  connect(listener_, &TncListener::Failed, this,
          [this](const QString& error) { ListeningFailed(error); });
}

bool Form1::Listening() const { return listener_ && listener_->Listening(); }

void Form1::MenuFileListen_Click() {
  if (Listening()) {
    StopListening();
  } else {
    StartListening();
  }
}

ListenChoice Form1::ProposedListenChoice() const {
  ListenChoice proposed;
  proposed.Host = kissHost_;
  proposed.Port = kissPort_;
  std::string directory = DirectoryOf(state_.CurrentInputPath);
  if (directory.empty()) directory = WithTrailingSeparator(LocalPath(QDir::homePath()));
  proposed.RecordingPath = directory + RecordingFileName(LiveStreamDecoder::SystemClockMs());
  return proposed;
}

void Form1::StartListening() {
  if (decoding_ || exporting_ || closing_ || Listening()) return;
  const std::optional<ListenChoice> choice =
      services_.AskForListenTarget(this, ProposedListenChoice());
  if (!choice || closing_) return;
  const ListenAddress address{choice->Host, choice->Port};
  // A recording that cannot be opened leaves the load as it is.
  const Status started = listener_->Start(address, choice->RecordingPath);
  if (!started.Ok()) {
    SetStatus(PathText(choice->RecordingPath) + QStringLiteral(" could not be written"));
    return;
  }
  // A new load, as the open command makes one (nothing has been received
  // yet: that needs the event loop); the recording names exports and
  // screenshots, and a cancelled open dialog decodes it again.
  ResetForOpen();
  state_.CurrentInputPath = choice->RecordingPath;
  List3 = {choice->RecordingPath};
  liveShownCount_ = 0;
  PostLoadRefresh();
  MenuFileListen->setText(QStringLiteral("Stop listening"));
  SetStatus(QString::fromStdString(ListeningText(address, 0)));
  sinceLiveChart_.start();
}

void Form1::StopListening() {
  if (!Listening()) return;
  const std::string path = listener_->RecordingPath();
  const Status closed = listener_->Stop();
  MenuFileListen->setText(QStringLiteral("Listen to TNC…"));
  if (closing_) return;
  liveDisplayTimer_->stop();
  liveChartTimer_->stop();
  RefreshLiveDisplay();
  RedrawLiveChart();
  SetStatus(PathText(path) + (closed.Ok() ? QString() : QStringLiteral(" could not be written")));
}

void Form1::ListeningFailed(const QString&) {
  // The listener has stopped itself; what was decoded is what was recorded.
  const std::string path = state_.CurrentInputPath;
  MenuFileListen->setText(QStringLiteral("Listen to TNC…"));
  liveDisplayTimer_->stop();
  liveChartTimer_->stop();
  RefreshLiveDisplay();
  RedrawLiveChart();
  SetStatus(PathText(path) + QStringLiteral(" could not be written"));
}

void Form1::RecordsArrived() {
  rawLogPaneStale_ = true;
  if (!liveDisplayTimer_->isActive()) liveDisplayTimer_->start(kLiveDisplayMs);
}

void Form1::RefreshLiveDisplay() {
  const int count = state_.Store.Count();
  // The chart (its marked record too) is repainted with its next redraw only.
  MSChart1->setUpdatesEnabled(false);
  // The navigator follows while the newest record is shown.
  const bool follow = HScroll1->value() >= liveShownCount_;
  liveShownCount_ = count;
  HScroll1->setMaximum(std::max(1, count));
  if (follow && count >= 1 && HScroll1->value() != count) {
    HScroll1->setValue(count);  // shows it
  } else if (follow) {
    HScroll1_Change();
  } else {
    SetNavigatorText(HScroll1->value(), count);
  }
  if (Listening() && listener_->Connected()) {
    SetStatus(QString::fromStdString(ListeningText(listener_->Address(), count)));
  }
  const qint64 since = sinceLiveChart_.isValid() ? sinceLiveChart_.elapsed() : kLiveChartMs;
  if (since >= kLiveChartMs) {
    RedrawLiveChart();
  } else if (!liveChartTimer_->isActive()) {
    liveChartTimer_->start(static_cast<int>(kLiveChartMs - since));
  }
}

void Form1::RedrawLiveChart() {
  MSChart1->DrawHistory(state_.Store, state_.SelectedField, Check1->isChecked());
  MSChart1->setUpdatesEnabled(true);
  sinceLiveChart_.start();
}

}  // namespace orvilex
