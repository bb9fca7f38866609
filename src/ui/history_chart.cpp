/*
 * Draws the history of one field, over record numbers or reception times, as a line or as bars,
 * and lets the user zoom, pan, hover, click and save it as a picture. Commands change view members
 * and mark the layout stale; the next paint or hit test has EnsureLayout compute it once: clamp
 * the view, read the rows in view, fit axis and labels, prepare the series. Painting and hit tests
 * then work from that one layout, so what is drawn and what is found under the pointer agree. The
 * records stay in a store known by pointer, which may grow or be emptied between two draws, so
 * reads are checked against its present count.
 */
#include "ui/history_chart.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLine>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QResizeEvent>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QToolTip>
#include <QVector>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "decoding/field_catalogue.h"
#include "decoding/parallel_decoder.h"
#include "decoding/record_store.h"
#include "decoding/time_stamp.h"
#include "decoding/value_text.h"
#include "ui/windows1252.h"

namespace orvilex {
namespace {

// Colours of the chart.
const QColor kPlotBackground(255, 255, 255);
const QColor kPlotBorder(128, 128, 128);
const QColor kGridLine(224, 224, 224);
const QColor kAxisText(0, 0, 0);
const QColor kNoteText(96, 96, 96);
const QColor kSeries(40, 80, 200);
const QColor kBarOutline(0, 0, 0);
const QColor kMarker(230, 100, 0);

// Length of the ticks outside the plot, in pixels; the margins in ComputeLayout and the text
// positions in the paint methods both count on it.
constexpr int kTickLength = 4;
constexpr int kLinePenWidth = 3;  // the line mode's heavy pen
constexpr int kBarOutlineWidth = 1;
constexpr int kMinBarWidthForOutline = 4;  // narrower bars are drawn as plain columns
constexpr int kMarkerRadius = 4;
// Bounds built with this use the smaller of it and the row count, because std::clamp needs its
// lower bound not above its upper one, and a load may hold a single row.
constexpr long long kMinRowsInView = 2;
// Shortest time span a view may have. ClampView widens a shorter full range to it, so a load with
// one time still gets an axis of positive length.
constexpr std::int64_t kMinTimeSpan = 10 * 1000;  // ms
constexpr double kKeyZoom = 1.5;
constexpr double kWheelZoomPerNotch = 1.25;
// Marks a row without a reception time. As the smallest 64-bit value it also serves as the start
// of a search for the latest time, where it then means that none was found.
constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

// The chart's only reads of the records: the charted column and a record's
// time stamp.
// Rows first .. first + count - 1 (0-based) of a field into out; rows the
// store no longer holds read as not-a-number (not drawn).
void ReadRows(const RecordStore& store, int field, long long first, long long count, double* out) {
  // The store may have shrunk since the column was sized. With 5 records left, first = 3 and count
  // = 10, held is 2 and the other 8 values become not-a-number; a start beyond the end gives 0.
  const long long held = std::clamp<long long>(store.Count() - first, 0, count);
  if (held > 0 && field >= 0 && field < kFieldCount) {
    // Rows count from 0 here but records from 1 in the store, hence first + 1.
    store.ReadColumn(field, static_cast<int>(first + 1), static_cast<int>(held), out);
  } else {
    // A field number outside the catalogue charts as zeros rather than reaching the store.
    std::fill(out, out + held, 0.0);
  }
  std::fill(out + held, out + count, std::numeric_limits<double>::quiet_NaN());
}

// Returns a view and no copy; whoever keeps the text while the store may change needs a string of
// its own, as lastTimedStamp_ is.
std::string_view StampOf(const RecordStore& store, int recordNumber) {
  return store.TimestampView(recordNumber);
}

// The reception times of rows first..end-1 (records first+1..end) into
// out[first..end-1], kNoTime where a record has none. Records after one
// time-stamp frame share its text: each text is parsed once per stretch.
void ReadReceptionTimesHere(const RecordStore& store, std::size_t first, std::size_t end,
                            std::int64_t* out) {
  std::string_view previous;
  bool havePrevious = false;
  std::int64_t previousTime = kNoTime;
  for (std::size_t i = first; i < end; ++i) {
    const std::string_view stamp = StampOf(store, static_cast<int>(i + 1));
    // havePrevious makes the first row parse its text even when that is empty, since an empty text
    // equals the initial value of previous.
    if (!havePrevious || stamp != previous) {
      const std::optional<std::int64_t> parsed = ParseReceptionTime(stamp);
      previousTime = parsed ? *parsed : kNoTime;
    }
    previous = stamp;
    havePrevious = true;
    out[i] = previousTime;
  }
}

// As above; a long stretch (a whole load, where every record may carry a
// time stamp of its own) is read on several threads, each its own part.
void ReadReceptionTimes(const RecordStore& store, std::size_t first, std::size_t end,
                        std::int64_t* out) {
  // The callback gets positions relative to the stretch, hence the added first. No lock is needed,
  // as each part writes its own elements of out; a text that runs across a boundary is parsed once
  // more, with the same result.
  ForEachStretch(end - first, std::size_t{1} << 14,
                 [&store, first, out](std::size_t begin, std::size_t stop) {
                   ReadReceptionTimesHere(store, first + begin, first + stop, out);
                 });
}

// Used both to measure the top margin and to draw the title; the two must use the same font or the
// title would not fit the room kept for it.
QFont TitleFont(const QFont& base) {
  QFont font = base;
  font.setPixelSize(13);
  font.setBold(true);
  return font;
}

}  // namespace

HistoryChart::HistoryChart(QWidget* parent) : QWidget(parent) {
  setToolTip(QStringLiteral("graphical value"));
  // Without tracking, Qt sends move events only while a button is held, and the record under the
  // pointer could not be followed.
  setMouseTracking(true);
  // Qt does not erase the background for this widget any more, so PaintChart has to fill the whole
  // rectangle itself, which it does first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Takes the focus by click as well as by Tab, so that the zoom and pan keys reach keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
  // Small enough for forty upright labels side by side across the chart.
  QFont small = font();
  small.setPixelSize(11);
  setFont(small);

  ShowAllAction = new QAction(QStringLiteral("Show all"), this);
  connect(ShowAllAction, &QAction::triggered, this, [this] { ShowAll(); });
  TimeAxisAction = new QAction(QStringLiteral("Time axis"), this);
  TimeAxisAction->setCheckable(true);
  // toggled is also emitted when SetTimeAxis sets the check mark itself; that second call finds
  // the axis already switched and returns.
  connect(TimeAxisAction, &QAction::toggled, this, [this](bool on) { SetTimeAxis(on); });
  SavePngAction = new QAction(QStringLiteral("Save chart as PNG\u2026"), this);
  connect(SavePngAction, &QAction::triggered, this, [this] { emit SaveRequested(false); });
  SaveSvgAction = new QAction(QStringLiteral("Save chart as SVG\u2026"), this);
  connect(SaveSvgAction, &QAction::triggered, this, [this] { emit SaveRequested(true); });
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  addActions({ShowAllAction, TimeAxisAction, separator, SavePngAction, SaveSvgAction});
  // With this policy Qt builds the context menu from the widget's own actions, in the order they
  // were added above.
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

HistoryChart::~HistoryChart() = default;

void HistoryChart::changeEvent(QEvent* event) {
  // Margins, label spacing and tick count are measured with the font, so a new font makes the
  // layout stale.
  if (event->type() == QEvent::FontChange) Invalidate();
  QWidget::changeEvent(event);
}

QSize HistoryChart::sizeHint() const { return QSize(681, 289); }
QSize HistoryChart::minimumSizeHint() const { return QSize(120, 80); }

// --- data -------------------------------------------------------------------

void HistoryChart::DrawHistory(const RecordStore& store, int field, bool bars) {
  // Only the pointer is kept, and later views, hover texts and time stamps read through it: the
  // store has to outlive its use here. The zoom is left alone, so another field, or a redraw while
  // records arrive, shows the same stretch.
  store_ = &store;
  field_ = field;
  bars_ = bars;
  // The column is read as far as views need it: the rows in view first.
  values_.resize(static_cast<std::size_t>(std::max(0, store.Count())));
  loadedFirst_ = loadedEnd_ = 0;
  hoverRecord_ = 0;
  // The left margin may shrink again, because other values can have shorter tick texts.
  stickyLeft_ = 0;
  Invalidate();
  update();
}

void HistoryChart::StartNewLoad() {
  // Nothing of the earlier load is shown until the new one is charted.
  values_.clear();
  loadedFirst_ = loadedEnd_ = 0;
  zoomed_ = timeZoomed_ = false;
  // Forgetting the store makes EnsureTimes start over even if the same store object is filled
  // again. gapMs_ needs no reset, since it is computed anew whenever no times are known.
  timesOf_ = nullptr;
  times_.clear();
  timeOrder_.clear();
  orderedTimes_.clear();
  timeOrderValid_ = false;
  marked_ = 0;
  stickyLeft_ = 0;
  Invalidate();
  update();
}

void HistoryChart::SetCornerReserve(QSize size) {
  // Room kept free at the right of the plot; ComputeLayout adds it to the right margin, so the
  // layout has to be made again.
  cornerReserve_ = size;
  Invalidate();
  update();
}

void HistoryChart::SetMarkedRecord(int recordNumber) {
  // The marker is not part of the layout: a new record needs a repaint but no new layout, and the
  // same record needs neither.
  if (recordNumber == marked_) return;
  marked_ = recordNumber;
  update();
}

// Brings times_, timeOrder_ and orderedTimes_ up to the charted rows. Times already known are kept
// and only appended rows are parsed, which keeps redraws during a growing load cheap. timeOrder_
// and orderedTimes_ run in parallel: entry i of one is a row, entry i of the other its time.
void HistoryChart::EnsureTimes() const {
  if (store_ == nullptr) {
    times_.clear();
    timeOrder_.clear();
    orderedTimes_.clear();
    timesOf_ = nullptr;
    return;
  }
  const RecordStore& store = *store_;
  // The charted rows only: the store may have grown (or been emptied for a
  // new load) since the column was read.
  const std::size_t count =
      std::min(values_.size(), static_cast<std::size_t>(std::max(0, store.Count())));
  // Within one load records are only appended; anything else starts over.
  if (timesOf_ != store_ || count < times_.size() ||
      (!times_.empty() && StampOf(store, static_cast<int>(times_.size())) != lastTimedStamp_)) {
    times_.clear();
    timeOrder_.clear();
    orderedTimes_.clear();
    timeOrderValid_ = false;
  }
  timesOf_ = store_;
  if (times_.size() == count && timeOrderValid_) return;

  // Rows below known already have their times; after a start over it is 0 and all are read.
  const std::size_t known = times_.size();
  times_.resize(count);
  ReadReceptionTimes(store, known, count, times_.data());
  lastTimedStamp_ =
      count > 0 ? std::string(StampOf(store, static_cast<int>(count))) : std::string();

  // Records in order of reception time; new records that come later than
  // all before them are appended, anything else is sorted anew.
  bool inOrder = timeOrderValid_;
  for (std::size_t i = known; i < count && inOrder; ++i) {
    // Rows without a time stay out of the time order, which leaves it shorter than times_.
    if (times_[i] == kNoTime) continue;
    // Equal times count as in order, so records sharing one stamp are appended in record order.
    if (!orderedTimes_.empty() && times_[i] < orderedTimes_.back()) {
      inOrder = false;
      // The entries appended so far need no undoing, because the branch for a broken order
      // rebuilds both lists.
      break;
    }
    timeOrder_.push_back(static_cast<int>(i));
    orderedTimes_.push_back(times_[i]);
  }
  if (!inOrder) {
    timeOrder_.clear();
    for (std::size_t i = 0; i < count; ++i) {
      if (times_[i] != kNoTime) timeOrder_.push_back(static_cast<int>(i));
    }
    const std::vector<std::int64_t>& t = times_;
    // Records mostly in time order need no sort, and the check costs one pass. The sort is stable
    // so that records with equal times keep their record order, as in the append loop.
    if (!std::is_sorted(timeOrder_.begin(), timeOrder_.end(),
                        [&t](int a, int b) { return t[a] < t[b]; })) {
      std::stable_sort(timeOrder_.begin(), timeOrder_.end(),
                       [&t](int a, int b) { return t[a] < t[b]; });
    }
    orderedTimes_.resize(timeOrder_.size());
    for (std::size_t i = 0; i < timeOrder_.size(); ++i) orderedTimes_[i] = times_[timeOrder_[i]];
  }
  // Records appended in order keep the gap found before, so a growing load does not recompute it
  // with each refresh.
  if (!inOrder || known == 0 || gapMs_ <= 0) {
    // The line breaks where records lie more than ten times the usual
    // spacing apart, and at least a minute: between passes.
    std::vector<std::int64_t> steps;
    steps.reserve(orderedTimes_.size());
    for (std::size_t i = 1; i < orderedTimes_.size(); ++i) {
      // Steps of zero are left out; otherwise many records under one stamp would pull the usual
      // step down to 0.
      if (orderedTimes_[i] > orderedTimes_[i - 1])
        steps.push_back(orderedTimes_[i] - orderedTimes_[i - 1]);
    }
    std::int64_t usual = 0;
    if (!steps.empty()) {
      // Takes the median without a full sort. Steps of 1000, 1000, 2000, 1000 and 600000 ms give
      // element 2 in order, 1000, so one long pause does not shift it.
      std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() / 2),
                       steps.end());
      usual = steps[steps.size() / 2];
    }
    // A usual step of 1 s gives 10 s and is raised to 60 s; one of 10 s gives 100 s. The
    // comparison before the multiplication keeps ten times a huge step from overflowing.
    gapMs_ = std::max<std::int64_t>(60 * 1000, usual > std::numeric_limits<std::int64_t>::max() / 10
                                                   ? std::numeric_limits<std::int64_t>::max()
                                                   : 10 * usual);
  }
  timeOrderValid_ = true;
}

void HistoryChart::EnsureRows(long long first, long long end) const {
  // The loaded rows stay one range; it grows to take in first..end.
  const long long rows = RowCount();
  // Both ends are 0-based and end is exclusive. Clamping end to at least first turns a reversed or
  // outlying range into an empty one.
  first = std::clamp(first, 0LL, rows);
  end = std::clamp(end, first, rows);
  if (first == end || store_ == nullptr) return;
  // With nothing loaded, the empty range moves to first, so that rows before it are not read
  // along.
  if (loadedFirst_ == loadedEnd_) {
    loadedFirst_ = loadedEnd_ = first;
  }
  if (first < loadedFirst_) {
    ReadRows(*store_, field_, first, loadedFirst_ - first, values_.data() + first);
    loadedFirst_ = first;
  }
  // Reads from the old end and not from first, so no unread hole is left. With rows 100 to 199
  // loaded, a request for 500 to 599 reads 200 to 599.
  if (end > loadedEnd_) {
    ReadRows(*store_, field_, loadedEnd_, end - loadedEnd_, values_.data() + loadedEnd_);
    loadedEnd_ = end;
  }
}

// --- the view ---------------------------------------------------------------

void HistoryChart::ViewChanged() {
  // After a move another record may lie under a resting pointer, so the next mouse move has to
  // look again.
  hoverRecord_ = 0;
  Invalidate();
  update();
}

bool HistoryChart::Zoomed() const {
  // The layout comes first because ClampView drops the zoom flag once a view covers everything.
  EnsureLayout();
  return timeAxis_ ? timeZoomed_ : zoomed_;
}

void HistoryChart::ShowAll() {
  zoomed_ = timeZoomed_ = false;
  stickyLeft_ = 0;
  ViewChanged();
}

void HistoryChart::ShowRange(int firstRecord, int count) {
  // The first record counts from 1. The range may reach past the records; ClampView fits it when
  // the layout is made.
  if (count <= 0) return;
  // Has to come before the view is set: leaving the time axis with a time zoom writes viewFirst_
  // and viewCount_ itself.
  if (timeAxis_) SetTimeAxis(false);
  zoomed_ = true;
  viewFirst_ = static_cast<long long>(firstRecord) - 1;
  viewCount_ = count;
  ViewChanged();
}

void HistoryChart::ShowTimes(std::int64_t first, std::int64_t last) {
  if (!(last > first)) return;
  // Switches first for the same reason as ShowRange: carrying over a record zoom would overwrite
  // viewT0_ and viewT1_.
  if (!timeAxis_) SetTimeAxis(true);
  timeZoomed_ = true;
  viewT0_ = first;
  viewT1_ = last;
  ViewChanged();
}

void HistoryChart::SetTimeAxis(bool on) {
  if (on == timeAxis_) return;
  // The layout is made while the old axis still applies, since the code below reads the clamped
  // view from it.
  EnsureLayout();
  if (on) {
    EnsureTimes();
    // Carry a zoom over: the times of the records in view.
    timeZoomed_ = false;
    if (zoomed_) {
      std::int64_t low = std::numeric_limits<std::int64_t>::max(), high = kNoTime;
      // times_ can be shorter than the charted column if the store has shrunk, hence the smaller
      // end.
      const long long end =
          std::min<long long>(layout_.first + layout_.count, static_cast<long long>(times_.size()));
      for (long long i = layout_.first; i < end; ++i) {
        const std::int64_t t = times_[static_cast<std::size_t>(i)];
        if (t == kNoTime) continue;
        low = std::min(low, t);
        high = std::max(high, t);
      }
      // If no record in view has a time, the time axis starts with all records. A single time
      // gives a span of 0, which ClampView stretches to kMinTimeSpan.
      if (high != kNoTime) {
        timeZoomed_ = true;
        viewT0_ = low;
        viewT1_ = high;
      }
    }
  } else if (timeZoomed_) {
    long long begin = 0, end = 0;
    TimeRange(begin, end);
    zoomed_ = false;
    // The records in view by time need not be neighbours by number, so the view takes in
    // everything from the lowest to the highest. Rows 4, 9 and 6 give viewFirst_ = 4 and
    // viewCount_ = 6. With none in view, all records are shown.
    if (end > begin) {
      int low = INT_MAX, high = -1;
      for (long long i = begin; i < end; ++i) {
        low = std::min(low, timeOrder_[static_cast<std::size_t>(i)]);
        high = std::max(high, timeOrder_[static_cast<std::size_t>(i)]);
      }
      zoomed_ = true;
      viewFirst_ = low;
      viewCount_ = high - low + 1;
    }
  }
  // Set before the check mark: setChecked emits toggled, which calls this method again, and that
  // call must find the new state to return at once.
  timeAxis_ = on;
  stickyLeft_ = 0;
  if (TimeAxisAction->isChecked() != on) TimeAxisAction->setChecked(on);
  ViewChanged();
}

void HistoryChart::ZoomAt(int x, double factor) {
  // Written as a negated comparison so that a factor that is not a number is refused as well.
  if (!(factor > 0) || factor == 1) return;
  EnsureLayout();
  const QRect& plot = layout_.plot;
  // Measured to the middle of the pixel: with the plot starting at 50 and 200 pixels wide, x = 149
  // gives 99.5 / 200 = 0.4975.
  const double fraction = std::clamp((x - plot.left() + 0.5) / std::max(1, plot.width()), 0.0, 1.0);
  if (timeAxis_) {
    if (orderedTimes_.empty()) return;
    const long double span = static_cast<long double>(layout_.timeLast - layout_.timeFirst);
    const long double anchor = layout_.timeFirst + fraction * span;
    // With a span of 60000 ms, factor 1.5 and the pointer at a quarter, the new span is 40000. The
    // anchor lies 15000 after the old start and 10000 after the new one, so the view begins 5000
    // later.
    const long double newSpan = std::max<long double>(kMinTimeSpan, span / factor);
    viewT0_ = static_cast<std::int64_t>(std::llround(anchor - fraction * newSpan));
    viewT1_ = viewT0_ + static_cast<std::int64_t>(std::llround(newSpan));
    timeZoomed_ = true;
    ViewChanged();
    // As by record: a plot that changed its width keeps the anchor time under x.
    for (int pass = 0; pass < 3 && timeZoomed_; ++pass) {
      EnsureLayout();
      const QRect& now = layout_.plot;
      const long double at =
          std::clamp((x - now.left() + 0.5L) / std::max(1, now.width()), 0.0L, 1.0L);
      const long double under =
          layout_.timeFirst + at * static_cast<long double>(layout_.timeLast - layout_.timeFirst);
      const std::int64_t shift = static_cast<std::int64_t>(std::llround(anchor - under));
      // Stops once the anchor is off by no more than the time of one pixel. The passes are limited
      // because each shift can change the tick texts and with them the width again.
      if (std::llabs(shift) <= (layout_.timeLast - layout_.timeFirst) / std::max(1, now.width()))
        break;
      viewT0_ = layout_.timeFirst + shift;
      viewT1_ = layout_.timeLast + shift;
      ViewChanged();
    }
  } else {
    const long long rows = RowCount();
    if (rows == 0) return;
    const long long count = layout_.count;
    const int w = plot.width();
    const long long column = std::clamp(x - plot.left(), 0, w - 1);
    // The row under the pointer, and the same row under it afterwards.
    const long long anchor = layout_.first + RowOfColumn(column, count, w);
    long long newCount = static_cast<long long>(std::llround(count / factor));
    // Rounding could leave the count as it was and the command without effect: 3 rows by 1.1 round
    // to 3 and are forced to 2, 3 rows by 0.9 round to 3 and are forced to 4.
    if (factor > 1) newCount = std::min(newCount, count - 1);
    if (factor < 1) newCount = std::max(newCount, count + 1);
    newCount = std::clamp(newCount, std::min(rows, kMinRowsInView), rows);
    viewCount_ = newCount;
    // May give a start before the first row or too near the end; ClampView corrects it with the
    // next layout.
    viewFirst_ = anchor - RowOfColumn(column, newCount, w);
    zoomed_ = true;
    ViewChanged();
    // The value axis of the new view may widen or narrow the plot: move the
    // view until the anchor row is under the pointer again.
    for (int pass = 0; pass < 3 && zoomed_; ++pass) {
      // Reads back the view as it was clamped and laid out, so the correction starts from what is
      // really shown. At the ends of the load the clamp can keep the anchor from its place, and
      // the pass limit ends the loop.
      EnsureLayout();
      const QRect& now = layout_.plot;
      const long long under =
          layout_.first +
          RowOfColumn(std::clamp(x - now.left(), 0, now.width() - 1), layout_.count, now.width());
      if (under == anchor) break;
      viewFirst_ = layout_.first + anchor - under;
      viewCount_ = layout_.count;
      ViewChanged();
    }
  }
}

// Moves by a tenth of the view per step, at least one row or millisecond: a view of 45 rows moves
// by 4. Without a zoom there is nowhere to move.
void HistoryChart::PanSteps(int steps) {
  EnsureLayout();
  if (timeAxis_) {
    if (!timeZoomed_) return;
    const std::int64_t span = layout_.timeLast - layout_.timeFirst;
    const std::int64_t shift = steps * std::max<std::int64_t>(1, span / 10);
    viewT0_ = layout_.timeFirst + shift;
    viewT1_ = layout_.timeLast + shift;
  } else {
    if (!zoomed_) return;
    viewFirst_ = layout_.first + steps * std::max<long long>(1, layout_.count / 10);
    viewCount_ = layout_.count;
  }
  ViewChanged();
}

void HistoryChart::PanPixels(int fromX, int toX) {
  EnsureLayout();
  // A single move from the present view, whereas a drag hands PanFrom the start it remembered.
  PanFrom(timeAxis_ ? layout_.timeFirst : layout_.first, fromX, toX);
}

void HistoryChart::PanFrom(long long start, int fromX, int toX) {
  // The view that began at `start` (a row, or a time) moved so that what
  // lay under fromX lies under toX.
  EnsureLayout();
  const long double w = std::max(1, layout_.plot.width());
  // Positive when the pointer went left, which shows later records. On a plot 200 pixels wide with
  // 1000 rows in view, 20 pixels to the right move the view back by 100 rows.
  const long double dx = fromX - toX;
  if (timeAxis_) {
    if (!timeZoomed_) return;
    const std::int64_t span = layout_.timeLast - layout_.timeFirst;
    viewT0_ =
        start + static_cast<std::int64_t>(std::llround(dx * static_cast<long double>(span) / w));
    viewT1_ = viewT0_ + span;
  } else {
    if (!zoomed_) return;
    viewFirst_ = start + static_cast<long long>(std::llround(dx * layout_.count / w));
    viewCount_ = layout_.count;
  }
  ViewChanged();
}

// Fits the wanted view to the data and writes the corrected values back, so later commands go on
// from a view that exists. It is const because it runs within the lazy layout, and sets the range
// that the rest of ComputeLayout builds on.
void HistoryChart::ClampView() const {
  ChartLayout& l = layout_;
  l.timeAxis = timeAxis_;
  l.withoutTime = 0;
  if (!timeAxis_) {
    const long long rows = RowCount();
    if (zoomed_) {
      viewCount_ = std::clamp(viewCount_, std::min(rows, kMinRowsInView), rows);
      // viewCount_ has to be clamped first, otherwise the upper bound rows - viewCount_ could be
      // negative.
      viewFirst_ = std::clamp(viewFirst_, 0LL, rows - viewCount_);
      // A view of everything is no zoom; with the flag cleared, rows added later come into view as
      // well.
      if (viewCount_ >= rows) zoomed_ = false;
    }
    l.first = zoomed_ ? viewFirst_ : 0;
    l.count = zoomed_ ? viewCount_ : rows;
    return;
  }
  EnsureTimes();
  // By time, rows are reached through timeOrder_, so there is no first row and ValueOfRow must not
  // add an offset.
  l.first = 0;
  l.withoutTime = static_cast<int>(values_.size() - std::min(values_.size(), timeOrder_.size()));
  // An arbitrary axis of positive length, so that the tick computation has a span to divide even
  // though nothing is placed on it.
  if (orderedTimes_.empty()) {
    l.count = 0;
    l.timeFirst = 0;
    l.timeLast = kMinTimeSpan;
    timeZoomed_ = false;
    return;
  }
  // All records, a little room at both ends.
  std::int64_t low = orderedTimes_.front();
  std::int64_t high = orderedTimes_.back();
  // Two percent of the range, at least 500 ms: 100 s of records get 2 s on each side.
  const std::int64_t pad = std::max<std::int64_t>(500, (high - low) / 50);
  low -= pad;
  high += pad;
  if (high - low < kMinTimeSpan) {
    // Rounded up so that the widened range does not fall short. A lone record has 1000 ms after
    // padding, grows by 4500 on each side and gets exactly 10000.
    const std::int64_t grow = (kMinTimeSpan - (high - low) + 1) / 2;
    low -= grow;
    high += grow;
  }
  if (timeZoomed_) {
    // The widening above guarantees high - low >= kMinTimeSpan, which std::clamp needs for its
    // bounds.
    const std::int64_t span = std::clamp<std::int64_t>(viewT1_ - viewT0_, kMinTimeSpan, high - low);
    viewT0_ = std::clamp(viewT0_, low, high - span);
    viewT1_ = viewT0_ + span;
    if (span >= high - low) timeZoomed_ = false;
  }
  l.timeFirst = timeZoomed_ ? viewT0_ : low;
  l.timeLast = timeZoomed_ ? viewT1_ : high;
  long long begin = 0, end = 0;
  // Has to follow the two assignments above, as TimeRange takes its limits from the layout.
  TimeRange(begin, end);
  l.count = end - begin;
}

// Finds the records whose time lies within the layout's limits, both included. begin and end are
// positions in timeOrder_ and orderedTimes_, end exclusive, and not row numbers.
void HistoryChart::TimeRange(long long& begin, long long& end) const {
  begin = std::lower_bound(orderedTimes_.begin(), orderedTimes_.end(), layout_.timeFirst) -
          orderedTimes_.begin();
  end = std::upper_bound(orderedTimes_.begin(), orderedTimes_.end(), layout_.timeLast) -
        orderedTimes_.begin();
}

// --- layout -----------------------------------------------------------------

void HistoryChart::Invalidate() { layoutValid_ = false; }

const ChartLayout& HistoryChart::Layout() const {
  EnsureLayout();
  return layout_;
}

void HistoryChart::EnsureLayout() const {
  // The size is compared too, so a changed size leads to a new layout even before the resize event
  // has marked it stale.
  if (layoutValid_ && layoutSize_ == size()) return;
  ComputeLayout();
  layoutSize_ = size();
  layoutValid_ = true;
}

// The row counts from the start of the view and must already be loaded, as EnsureRows sees to for
// the view.
double HistoryChart::ValueOfRow(long long row) const {
  return values_[static_cast<std::size_t>(layout_.first + row)];
}

void HistoryChart::ValueRangeInView(double& lowOut, double& highOut) const {
  // The limits start the wrong way round; if no finite value is met, low stays above high, and
  // ComputeAxis takes that for an empty view.
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  auto take = [&low, &high](double v) {
    // Without branches on the value: a not-finite one leaves both as they are.
    const bool finite = std::isfinite(v);
    low = finite && v < low ? v : low;
    high = finite && v > high ? v : high;
  };
  if (layout_.timeAxis) {
    long long begin = 0, end = 0;
    TimeRange(begin, end);
    if (begin == 0 && static_cast<std::size_t>(end) == values_.size()) {
      // Every row is in view, in whatever order: read them as they lie.
      for (const double v : values_) take(v);
    } else {
      for (long long i = begin; i < end; ++i)
        take(values_[static_cast<std::size_t>(timeOrder_[static_cast<std::size_t>(i)])]);
    }
  } else {
    // Reads the column directly, so the rows in view must have been loaded before this runs.
    const double* v = values_.data() + layout_.first;
    for (long long i = 0; i < layout_.count; ++i) take(v[i]);
  }
  lowOut = low;
  highOut = high;
}

void HistoryChart::ComputeAxis(int plotHeight, double low, double high) const {
  // Clears the ticks of the previous view, which would otherwise remain when nothing is in view.
  layout_.axis = ValueAxis();
  if (!(low <= high)) return;  // nothing in view (or nothing finite): an empty plot without ticks
  // Ticks about two text lines apart.
  const int lineHeight = std::max(1, QFontMetrics(font()).height());
  // A plot 200 pixels high with 14-pixel lines allows 200 / 28 = 7 intervals.
  const int maxIntervals = std::clamp(plotHeight / (2 * lineHeight), 1, 10);
  layout_.axis = FitValueAxis(low, high, bars_, maxIntervals, LocaleDecimalSeparator());
}

void HistoryChart::ComputeRowLabels() const {
  // Rows r with (r - 1) divisible by the spacing carry a label, so the
  // labels stay on their rows when the view moves.
  layout_.labelledRows.clear();
  layout_.labels.clear();
  const long long every = layout_.labelEvery;
  const long long firstRow = layout_.first + 1;
  const long long lastRow = layout_.first + layout_.count;
  // Rounds up to the next labelled row at or after the first in view. With every = 5 and first row
  // 8 this is ((7 + 4) / 5) * 5 + 1 = 11, from the series 1, 6, 11, 16.
  for (long long row = ((firstRow - 1 + every - 1) / every) * every + 1; row <= lastRow;
       row += every) {
    const int n = static_cast<int>(row);
    layout_.labelledRows.push_back(n);
    layout_.labels.push_back(
        RowLabel(store_ != nullptr ? std::string(StampOf(*store_, n)) : std::string(), n));
  }
}

// Chooses the tick step from the plot's width, so layout_.plot must be set before the call.
void HistoryChart::ComputeTimeLabels() const {
  layout_.timeTicks.clear();
  layout_.labels.clear();
  const std::int64_t span = layout_.timeLast - layout_.timeFirst;
  const QFontMetrics metrics(font());
  // Labels at least 16 pixels apart; the step decides how wide they are.
  std::int64_t step = TimeTickStep(span, 1);
  // Step and label width depend on each other: the first pass measures texts for a 1000 ms step,
  // the second the texts of the step found. A plot of 600 pixels with labels of 59 allows 600 / 75
  // = 8.
  for (int pass = 0; pass < 2; ++pass) {
    const int labelWidth = metrics.horizontalAdvance(
        WidestTimeTickText(pass == 0 ? 1000 : step, layout_.timeFirst, layout_.timeLast));
    step = TimeTickStep(span, std::max(1, layout_.plot.width() / (labelWidth + 16)));
  }
  for (std::int64_t t = FirstTimeTick(layout_.timeFirst, step); t <= layout_.timeLast; t += step) {
    layout_.timeTicks.push_back(t);
    layout_.labels.push_back(TimeTickText(t, step, span));
    // Leaves before t += step could pass the largest 64-bit value.
    if (t > std::numeric_limits<std::int64_t>::max() - step) break;
  }
}

// Runs in a fixed order: the view decides which rows are read, their values and labels decide the
// margins, the margins give the plot, and the final labels and the series need the plot's width.
void HistoryChart::ComputeLayout() const {
  const QFontMetrics metrics(font());
  const int lineHeight = metrics.height();
  const int w = width();
  const int h = height();
  ClampView();
  if (layout_.timeAxis) {
    // By time, the records in view can be any rows of the column, so all of it is read.
    EnsureRows(0, RowCount());
  } else {
    EnsureRows(layout_.first, layout_.first + layout_.count);
  }
  const long long rows = layout_.count;
  layout_.title = title_;
  layout_.note.clear();
  if (layout_.timeAxis && RowCount() > 0) {
    if (orderedTimes_.empty()) {
      layout_.note = QStringLiteral("No record has a reception time");
    } else if (layout_.withoutTime == 1) {
      layout_.note = QStringLiteral("1 record without reception time not shown");
    } else if (layout_.withoutTime > 1) {
      layout_.note =
          QStringLiteral("%1 records without reception time not shown").arg(layout_.withoutTime);
    }
  }
  layout_.labelStep = layout_.timeAxis ? 1 : LabelStepFor(rows);
  layout_.labelledRows.clear();
  layout_.timeTicks.clear();
  layout_.labels.clear();

  // Widest label, and how thick the glyphs of the labels are: upright
  // labels may stand that far apart plus a small gap.
  int labelExtent = 0;
  int labelThickness = 0;
  if (layout_.timeAxis) {
    labelExtent =
        metrics.horizontalAdvance(WidestTimeTickText(1000, layout_.timeFirst, layout_.timeLast));
  } else {
    // These labels serve for measuring; once the fit is known they are made again at its spacing.
    layout_.labelEvery = layout_.labelStep;
    ComputeRowLabels();
    for (const QString& label : layout_.labels) {
      labelExtent = std::max(labelExtent, metrics.horizontalAdvance(label));
      labelThickness = std::max(labelThickness, metrics.tightBoundingRect(label).height());
    }
  }

  const int top =
      title_.isEmpty() ? lineHeight / 2 + 4 : QFontMetrics(TitleFont(font())).height() + 8;
  // First guess, with one line of level labels below the plot; the passes correct it if the labels
  // have to stand upright.
  int bottom = kTickLength + 2 + lineHeight + 2;
  int right = 10;
  int left = 0, plotWidth = 1, plotHeight = 1;
  int axisHeight = -1;  // plot height the value axis was computed for
  CategoryLabelFit fit;
  // The values in view are read once; the axis is fitted to each height tried.
  double low = 0, high = 0;
  ValueRangeInView(low, high);
  // The margins depend on each other: the height decides the tick texts, these the left margin and
  // so the width, the width whether labels stand upright, and that the height. The loop ends when
  // bottom and right repeat, or after three passes.
  for (int pass = 0; pass < 3; ++pass) {
    plotHeight = std::max(1, h - top - bottom);
    if (plotHeight != axisHeight) ComputeAxis(plotHeight, low, high);
    axisHeight = plotHeight;
    int tickTextWidth = 0;
    for (const QString& text : layout_.axis.tickTexts) {
      tickTextWidth = std::max(tickTextWidth, metrics.horizontalAdvance(text));
    }
    // While the view moves the plot only widens its margin, so that what
    // lies under the pointer stays there.
    left = std::max({20, tickTextWidth + kTickLength + 6, stickyLeft_});
    plotWidth = std::max(1, w - left - right);
    if (!layout_.timeAxis)
      fit = FitCategoryLabels(rows, layout_.labelStep, plotWidth, labelExtent, labelThickness);

    // Long upright labels may take half the widget's height at most, unless it is too low for even
    // one line. At a height of 289 the limit is 144 pixels.
    const int newBottom = std::min(std::max(h / 2, kTickLength + lineHeight + 4),
                                   kTickLength + 2 + (fit.rotated ? labelExtent : lineHeight) + 2);
    // Half a label may stand out right of the plot.
    const int overhang = fit.rotated ? (labelThickness + 1) / 2 : (labelExtent + 1) / 2;
    int newRight = fit.rotated ? 10 : std::max(10, overhang + 2);
    if (!cornerReserve_.isEmpty())
      newRight = std::max(newRight, cornerReserve_.width() + overhang + 3);
    if (newBottom == bottom && newRight == right) break;
    bottom = newBottom;
    right = newRight;
  }
  plotHeight = std::max(1, h - top - bottom);
  // If the passes ran out, the last bottom margin was not yet used for the axis, so it is fitted
  // once more.
  if (plotHeight != axisHeight) ComputeAxis(plotHeight, low, high);
  layout_.plot = QRect(left, top, plotWidth, plotHeight);
  // The next layout takes at least this margin. It is released by a new chart, a new load, \"Show
  // all\", a switch of axis or a new size.
  stickyLeft_ = left;
  if (layout_.timeAxis) {
    layout_.labelEvery = 1;
    layout_.labelsRotated = false;
    ComputeTimeLabels();
  } else {
    layout_.labelEvery = fit.every;
    layout_.labelsRotated = fit.rotated;
    ComputeRowLabels();
  }
  ComputeSeries();
}

void HistoryChart::ComputeSeries() const {
  samples_.clear();
  columns_.clear();
  joined_.clear();
  columnBegin_.clear();
  const int w = layout_.plot.width();
  const long long count = layout_.count;
  if (!layout_.timeAxis) {
    // With more rows than pixels each column gets the extremes of its rows, so drawing costs
    // depend on the width. Empty samples_ tell PaintLine to use the columns.
    if (count > w) {
      AggregateColumns(values_.data() + layout_.first, count, w, columns_);
      joined_.assign(columns_.size(), 1);
      return;
    }
    for (long long i = 0; i < count; ++i) {
      // A value that is not finite is left out and, by record, its neighbours are joined across
      // it.
      const double v = ValueOfRow(i);
      if (std::isfinite(v))
        samples_.push_back(Sample{XOfRow(i), v, static_cast<int>(layout_.first + i + 1), true});
    }
    return;
  }
  long long begin = 0, end = 0;
  TimeRange(begin, end);
  if (count <= w) {
    std::int64_t previous = 0;
    bool havePrevious = false;
    for (long long i = begin; i < end; ++i) {
      const int index = timeOrder_[static_cast<std::size_t>(i)];
      const double v = values_[static_cast<std::size_t>(index)];
      if (!std::isfinite(v)) continue;
      const std::int64_t t = orderedTimes_[static_cast<std::size_t>(i)];
      // joined tells whether the line runs on from the previous drawn record. With a gap of 60000
      // ms a record 45 s later is joined, one 61 s later starts a new piece.
      samples_.push_back(Sample{XOfTime(t), v, index + 1, havePrevious && t - previous <= gapMs_});
      previous = t;
      havePrevious = true;
    }
  }
  // By time the columns also serve the hit tests.
  AggregateTimeColumns(orderedTimes_.data() + begin, timeOrder_.data() + begin, values_.data(),
                       end - begin, layout_.timeFirst, layout_.timeLast, w, gapMs_, columns_,
                       joined_, columnBegin_);
  // The columns were counted from begin because the arrays were passed from there; adding it makes
  // them positions in timeOrder_, as RecordInTimeColumn expects.
  for (long long& position : columnBegin_) position += begin;
}

int HistoryChart::YOf(double value) const {
  const ValueAxis& axis = layout_.axis;
  const QRect& plot = layout_.plot;
  const long double range = axis.high - axis.low;
  // An axis without height puts the value in the middle instead of dividing by zero.
  long double fraction = range > 0 ? (axis.high - value) / range : 0.5L;
  fraction = std::clamp(fraction, 0.0L, 1.0L);
  // The high end is at the top. On an axis from 0 to 10 and a plot 101 pixels high, 2.5 gives the
  // fraction 0.75 and lies 75 pixels below the top.
  return plot.top() +
         static_cast<int>(std::lround(static_cast<double>(fraction * (plot.height() - 1))));
}

int HistoryChart::XOfRow(long long row) const {
  return layout_.plot.left() + ColumnOfRow(row, layout_.count, layout_.plot.width());
}

int HistoryChart::XOfTime(std::int64_t t) const {
  return layout_.plot.left() +
         TimeColumn(t, layout_.timeFirst, layout_.timeLast, layout_.plot.width());
}

// --- hit tests --------------------------------------------------------------

QPoint HistoryChart::PointOfRecord(int recordNumber) const {
  // A point of (-1, -1) stands for a record that is not drawn; PaintMarker tests x for it.
  if (recordNumber < 1 || recordNumber > RowCount()) return QPoint(-1, -1);
  EnsureLayout();
  // Only records in view are placed (and only their values are read).
  const double v = values_[static_cast<std::size_t>(recordNumber - 1)];
  if (layout_.timeAxis) {
    // The column can hold more rows than have been timed if the store has shrunk since.
    if (static_cast<std::size_t>(recordNumber) > times_.size()) return QPoint(-1, -1);
    const std::int64_t t = times_[static_cast<std::size_t>(recordNumber - 1)];
    if (t == kNoTime || t < layout_.timeFirst || t > layout_.timeLast || !std::isfinite(v))
      return QPoint(-1, -1);
    return QPoint(XOfTime(t), YOf(v));
  }
  const long long row = recordNumber - 1 - layout_.first;
  if (row < 0 || row >= layout_.count || !std::isfinite(v)) return QPoint(-1, -1);
  return QPoint(XOfRow(row), YOf(v));
}

int HistoryChart::RecordInTimeColumn(int column, int y) const {
  // The records of the column, or of the nearest filled one a few pixels away.
  const int w = layout_.plot.width();
  // Widens the search one pixel at a time on both sides, so a record in a nearer column wins over
  // one farther off, however well that one fits in height.
  for (int reach = 0; reach <= 3; ++reach) {
    int best = 0;
    int bestDistance = INT_MAX;
    for (const int c : {column - reach, column + reach}) {
      if (c < 0 || c >= w) continue;
      for (long long i = columnBegin_[static_cast<std::size_t>(c)];
           i < columnBegin_[static_cast<std::size_t>(c) + 1]; ++i) {
        const int index = timeOrder_[static_cast<std::size_t>(i)];
        const double v = values_[static_cast<std::size_t>(index)];
        if (!std::isfinite(v)) continue;
        const int distance = std::abs(YOf(v) - y);
        // The strict comparison keeps the first of equally near records, and makes the double
        // visit of the same column at reach 0 harmless.
        if (distance < bestDistance) {
          bestDistance = distance;
          best = index + 1;
        }
      }
    }
    if (best > 0) return best;
  }
  return 0;
}

int HistoryChart::RecordAt(QPoint position) const {
  EnsureLayout();
  const long long rows = layout_.count;
  if (rows == 0) return 0;
  const QRect& plot = layout_.plot;
  if (!plot.contains(position)) return 0;
  const int w = plot.width();
  const long long c = position.x() - plot.left();
  if (layout_.timeAxis) return RecordInTimeColumn(static_cast<int>(c), position.y());
  // Each row has at least one column of its own, so x alone decides and the height of the pointer
  // does not matter.
  if (rows <= w) return static_cast<int>(layout_.first + RowOfColumn(c, rows, w)) + 1;
  const long long begin = FirstRowOfColumn(c, rows, w);
  const long long end = std::max(begin + 1, FirstRowOfColumn(c + 1, rows, w));
  // Starts with the column's first row, so a column without any finite value still yields a
  // record.
  long long best = begin;
  int bestDistance = std::numeric_limits<int>::max();
  for (long long i = begin; i < end && i < rows; ++i) {
    const double v = ValueOfRow(i);
    if (!std::isfinite(v)) continue;
    const int distance = std::abs(YOf(v) - position.y());
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return static_cast<int>(layout_.first + best) + 1;
}

QString HistoryChart::HoverText(int recordNumber) const {
  if (recordNumber < 1 || recordNumber > RowCount()) return QString();
  // The record asked for may lie outside the rows loaded for the view.
  EnsureRows(recordNumber - 1, recordNumber);
  const double v = values_[static_cast<std::size_t>(recordNumber - 1)];
  QString text = QStringLiteral("Record %1").arg(recordNumber);
  // A charted record may be gone from the store; its value is still shown from the column, without
  // a stamp.
  if (store_ != nullptr && store_->Contains(recordNumber)) {
    const std::string stamp(StampOf(*store_, recordNumber));
    if (!stamp.empty()) text += QLatin1Char('\n') + FromWindows1252(stamp);
  }
  const char separator = LocaleDecimalSeparator();
  QString value;
  if (field_ >= 0 && field_ < kFieldCount) {
    const std::optional<std::string> shown = ValueText(field_, v, separator);
    // Where the field has no text for this value, the plain number is shown.
    value = FromWindows1252(shown ? *shown : FormatNumber(v, separator));
    const FieldInfo& info = FieldCatalogue::Field(field_);
    // The unit is added for plain numbers only, and only if there is one.
    if (info.Kind == DisplayKind::Number && info.Unit[0] != '\0') {
      value += QLatin1Char(' ') + FromWindows1252(info.Unit);
    }
  } else {
    value = FromWindows1252(FormatNumber(v, separator));
  }
  return text + QLatin1Char('\n') + value;
}

// --- input ------------------------------------------------------------------

bool HistoryChart::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int n = RecordAt(help->pos());
    if (n > 0) {
      QToolTip::showText(help->globalPos(), HoverText(n), this);
      // Returning true ends the event; passed on, QWidget would show its own tip in place of this
      // one.
      return true;
    }
    // Elsewhere the widget's own tool tip ("graphical value") is shown.
  }
  return QWidget::event(event);
}

void HistoryChart::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (pressed_ && (event->buttons() & Qt::LeftButton)) {
    // A press becomes a drag only after the platform's drag distance, so a slightly shaky click
    // stays a click. Zoomed() is tested last as it may have to make the layout; without a zoom no
    // drag starts and the release still counts as a click.
    if (!dragging_ && (at - pressPos_).manhattanLength() >= QApplication::startDragDistance() &&
        Zoomed()) {
      dragging_ = true;
      EnsureLayout();
      // Each move is computed from this fixed start and the press position, so rounding does not
      // add up and moving the pointer back restores the view.
      dragStart_ = timeAxis_ ? layout_.timeFirst : layout_.first;
      setCursor(Qt::ClosedHandCursor);
      QToolTip::hideText();
    }
    if (dragging_) {
      PanFrom(dragStart_, pressPos_.x(), at.x());
      event->accept();
      return;
    }
  }
  const int n = RecordAt(at);
  // Acts when the record changes, not with every pixel, so a tip is not shown again while the
  // pointer stays on one record.
  if (n != hoverRecord_) {
    hoverRecord_ = n;
    if (n > 0) {
      QToolTip::showText(event->globalPosition().toPoint(), HoverText(n), this);
    } else {
      QToolTip::hideText();
    }
  }
  QWidget::mouseMoveEvent(event);
}

void HistoryChart::leaveEvent(QEvent* event) {
  // Coming back to the same record then shows its tip again.
  hoverRecord_ = 0;
  QWidget::leaveEvent(event);
}

void HistoryChart::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    dragging_ = false;
    pressPos_ = event->position().toPoint();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void HistoryChart::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && pressed_) {
    // Remembered because the next line clears the flag.
    const bool wasDrag = dragging_;
    pressed_ = dragging_ = false;
    unsetCursor();
    if (!wasDrag) {
      // Takes the place of the press, which is where the user aimed, not that of the release.
      const int n = RecordAt(pressPos_);
      if (n > 0) emit RecordClicked(n);
    }
    event->accept();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void HistoryChart::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Qt delivers the first click of the pair as an ordinary press and release, so its record is
    // reported before the view is reset. pressed_ is not set here, so the second release reports
    // nothing.
    ShowAll();
    event->accept();
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

void HistoryChart::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 units for one notch, and fine devices send fractions of it. 240 gives 2 notches
  // and the factor 1.5625, -120 gives 0.8.
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0) {
    // A purely sideways movement is left for the parent widget.
    event->ignore();
    return;
  }
  ZoomAt(static_cast<int>(event->position().x()), std::pow(kWheelZoomPerNotch, notches));
  event->accept();
}

void HistoryChart::keyPressEvent(QKeyEvent* event) {
  EnsureLayout();
  // Keys have no pointer position, so they zoom about the middle of the plot.
  const int centre = layout_.plot.left() + layout_.plot.width() / 2;
  switch (event->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus is the shifted equals key; accepting both spares the Shift key.
    case Qt::Key_Equal: ZoomAt(centre, kKeyZoom); break;
    case Qt::Key_Minus: ZoomAt(centre, 1 / kKeyZoom); break;
    case Qt::Key_Left: PanSteps(-1); break;
    case Qt::Key_Right: PanSteps(1); break;
    case Qt::Key_Home: ShowAll(); break;
    // Returns without accept, so that keys not used here go on to the parent.
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

void HistoryChart::resizeEvent(QResizeEvent* event) {
  // A hidden widget gets a resize event at every grab: only a new size counts.
  if (event->size() != layoutSize_) {
    layoutValid_ = false;
    stickyLeft_ = 0;
  }
  QWidget::resizeEvent(event);
}

// --- pictures ---------------------------------------------------------------

bool HistoryChart::SavePicture(const QString& path, const QString& title) {
  // The title exists only while the picture is made. It needs a top margin of its own, so the
  // layout is made anew here and again afterwards for the screen.
  title_ = title;
  Invalidate();
  EnsureLayout();
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed save
  // leaves an existing picture as it was.
  QSaveFile file(path);
  bool written = false;
  if (file.open(QIODevice::WriteOnly)) {
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
      QSvgGenerator svg;
      svg.setOutputDevice(&file);
      svg.setSize(size());
      svg.setResolution(96);  // one pixel of the chart is one CSS pixel
      svg.setViewBox(QRect(QPoint(0, 0), size()));
      svg.setTitle(title);
      QPainter painter;
      if (painter.begin(&svg)) {
        PaintChart(painter);
        // end() tells whether the generator could finish its output.
        written = painter.end();
      }
    } else {
      QImage image(size(), QImage::Format_RGB32);
      {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&image);
        PaintChart(painter);
      }
      image.setText(QStringLiteral("Title"), title);
      written = image.save(&file, "PNG");
    }
    // Without the commit the temporary file is dropped when file goes out of scope.
    written = written && file.commit();
  }
  title_.clear();
  Invalidate();
  update();
  return written;
}

// --- painting ---------------------------------------------------------------

void HistoryChart::paintEvent(QPaintEvent*) {
  EnsureLayout();
  QPainter painter(this);
  PaintChart(painter);
}

// Draws from the finished layout and makes none itself, so both callers run EnsureLayout first.
// The same code serves screen, PNG and SVG, which is why they look alike.
void HistoryChart::PaintChart(QPainter& painter) const {
  painter.fillRect(rect(), palette().window());
  painter.fillRect(layout_.plot, kPlotBackground);
  if (!layout_.title.isEmpty()) {
    painter.setPen(kAxisText);
    painter.setFont(TitleFont(font()));
    painter.drawText(QRect(0, 2, width(), layout_.plot.top() - 4),
                     Qt::AlignHCenter | Qt::AlignVCenter, layout_.title);
    painter.setFont(font());
  }
  PaintValueAxis(painter);
  // A view whose values are all not finite has records but no ticks, and nothing to place them by.
  if (layout_.count > 0 && !layout_.axis.ticks.empty()) {
    painter.save();
    // Keeps bars at the edges, the thick line and the marker's ring inside the plot; the border is
    // drawn later, over them.
    painter.setClipRect(layout_.plot);
    if (bars_) {
      PaintBars(painter);
    } else {
      PaintLine(painter);
    }
    PaintMarker(painter);
    painter.restore();
  }
  painter.setPen(QPen(kPlotBorder, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(layout_.plot.adjusted(0, 0, -1, -1));
  if (layout_.timeAxis) {
    PaintTimeLabels(painter);
  } else {
    PaintCategoryLabels(painter);
  }
  PaintNotes(painter);
}

void HistoryChart::PaintValueAxis(QPainter& painter) const {
  // Grid lines, ticks and their texts.
  const QRect& plot = layout_.plot;
  const ValueAxis& axis = layout_.axis;
  const QFontMetrics metrics(font());
  painter.setPen(QPen(kGridLine, 1));
  for (const long double tick : axis.ticks) {
    const int y = YOf(static_cast<double>(tick));
    painter.drawLine(plot.left(), y, plot.right(), y);
  }
  painter.setPen(QPen(kAxisText, 1));
  for (std::size_t i = 0; i < axis.ticks.size(); ++i) {
    const int y = YOf(static_cast<double>(axis.ticks[i]));
    painter.drawLine(plot.left() - kTickLength, y, plot.left() - 1, y);
    // Ends 3 pixels before the tick and starts at the widget's edge; the left margin was made wide
    // enough for the longest text.
    const QRect box(0, y - metrics.height() / 2, plot.left() - kTickLength - 3, metrics.height());
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, axis.tickTexts[static_cast<int>(i)]);
  }
}

void HistoryChart::PaintBars(QPainter& painter) const {
  const QRect& plot = layout_.plot;
  const long long rows = layout_.count;
  const int w = plot.width();
  // Bars start at zero, or at the end of the axis nearest to it: on an axis from 5 to 10 they
  // stand on 5.
  const long double zero = std::clamp(0.0L, layout_.axis.low, layout_.axis.high);
  const int baseline = YOf(static_cast<double>(zero));
  auto bar = [&](int x0, int x1, double value) {  // columns x0..x1
    const int y = YOf(value);
    const int yTop = std::min(y, baseline);
    const int yBottom = std::max(y, baseline);
    if (x1 - x0 + 1 >= kMinBarWidthForOutline) {
      // drawRect's outline covers width + 1 pixels with a 1-pixel pen.
      painter.drawRect(x0, yTop, std::max(1, x1 - x0), std::max(0, yBottom - yTop));
    } else {
      painter.fillRect(QRect(QPoint(x0, yTop), QPoint(x1, yBottom)), kSeries);
    }
  };
  painter.setPen(QPen(kBarOutline, kBarOutlineWidth));
  painter.setBrush(kSeries);

  if (!layout_.timeAxis) {
    const double rowWidth = static_cast<double>(w) / static_cast<double>(rows);
    if (rows <= w && rowWidth >= kMinBarWidthForOutline) {
      // Separate bars with a thin outline.
      const double gap = rowWidth * 0.2;
      for (long long i = 0; i < rows; ++i) {
        const double v = ValueOfRow(i);
        if (!std::isfinite(v)) continue;
        const double left = static_cast<double>(i) * rowWidth + gap / 2;
        const double right = static_cast<double>(i + 1) * rowWidth - gap / 2;
        bar(plot.left() + static_cast<int>(std::lround(left)),
            plot.left() + static_cast<int>(std::lround(right)) - 1, v);
      }
      return;
    }
  } else if (!samples_.empty()) {
    // By time, while the records in view fit: a bar per record, as wide as
    // the closest neighbours leave room for.
    int closest = 40;
    for (std::size_t i = 1; i < samples_.size(); ++i) {
      const int dx = samples_[i].x - samples_[i - 1].x;
      // Records in the same pixel column are passed over, as they would leave no width at all.
      if (dx > 0) closest = std::min(closest, dx);
    }
    // Neighbours 10 pixels apart give bars of 7. At 2 pixels the result is 1, and the columns
    // below are drawn instead.
    const int barWidth = std::clamp(closest * 7 / 10, 1, 24);
    if (barWidth > 1) {
      for (const Sample& sample : samples_)
        bar(sample.x - barWidth / 2, sample.x - barWidth / 2 + barWidth - 1, sample.value);
      return;
    }
  }
  // One column of pixels from zero to the extremes of its rows.
  QVector<QLine> lines;
  lines.reserve(w);
  for (int c = 0; c < w; ++c) {
    double low, high;
    // By record, columns_ is filled only when there are more rows than pixels, so here the row
    // belonging to the pixel is read directly.
    if (!layout_.timeAxis && rows <= w) {
      const double v = ValueOfRow(RowOfColumn(c, rows, w));
      if (!std::isfinite(v)) continue;
      low = high = v;
    } else {
      const ColumnSpan& span = columns_[static_cast<std::size_t>(c)];
      if (!span.filled) continue;
      low = span.min;
      high = span.max;
    }
    // Stretches the span to the baseline: values from 3 to 8 give a line from 8 down to zero,
    // values from -2 to 5 one through zero to both ends.
    const int yLow = std::max(YOf(low), baseline);
    const int yHigh = std::min(YOf(high), baseline);
    lines.push_back(QLine(plot.left() + c, yHigh, plot.left() + c, yLow));
  }
  painter.setPen(QPen(kSeries, 1));
  painter.drawLines(lines);
}

void HistoryChart::PaintLine(QPainter& painter) const {
  const QRect& plot = layout_.plot;
  const int w = plot.width();
  if (samples_.empty()) {
    // More records than pixel columns: in each column the line covers the
    // values of its records and the step from the previous column's last
    // value (the column's minimum-maximum envelope), widened by the heavy
    // pen by a pixel on every side. Painted as one pixel-wide line per
    // column, which costs the same for any number of records.
    std::vector<int> top(static_cast<std::size_t>(w), INT_MAX);
    // Columns without records keep the top below the bottom, which the drawing loop recognises by
    // high > low.
    std::vector<int> bottom(static_cast<std::size_t>(w), INT_MIN);
    bool havePrevious = false;
    int previousLast = 0;
    for (int c = 0; c < w && c < static_cast<int>(columns_.size()); ++c) {
      const ColumnSpan& span = columns_[static_cast<std::size_t>(c)];
      if (!span.filled) continue;
      int high = YOf(span.max), low = YOf(span.min);
      // y grows downwards, so the upper end takes the smaller value. A column that is not joined
      // starts afresh and leaves the break between passes visible.
      if (havePrevious && joined_[static_cast<std::size_t>(c)]) {
        high = std::min(high, previousLast);
        low = std::max(low, previousLast);
      }
      top[static_cast<std::size_t>(c)] = high;
      bottom[static_cast<std::size_t>(c)] = low;
      previousLast = YOf(span.last);
      havePrevious = true;
    }
    constexpr int reach = kLinePenWidth / 2;
    QVector<QLine> lines;
    lines.reserve(w);
    for (int c = 0; c < w; ++c) {
      int high = INT_MAX, low = INT_MIN;
      // Takes the extremes of the neighbouring columns as well, which widens the line sideways;
      // the reach added to both ends below does so upwards and downwards.
      for (int d = std::max(0, c - reach); d <= std::min(w - 1, c + reach); ++d) {
        high = std::min(high, top[static_cast<std::size_t>(d)]);
        low = std::max(low, bottom[static_cast<std::size_t>(d)]);
      }
      if (high > low) continue;
      lines.push_back(QLine(plot.left() + c, high - reach, plot.left() + c, low + reach));
    }
    painter.setPen(QPen(kSeries, 1));
    painter.drawLines(lines);
    return;
  }

  // Each record on its own: an antialiased polyline through the pixel
  // centres, broken where the records lie a pass apart; a lone record is a
  // dot as thick as the line.
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QPen pen(kSeries, kLinePenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  QPolygonF run;
  // Draws the piece collected so far and empties it. A single point needs a dot of its own, since
  // a polyline of one point draws nothing.
  auto flush = [&] {
    if (run.size() == 1) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(kSeries);
      painter.drawEllipse(run.front(), kLinePenWidth / 2.0 + 0.5, kLinePenWidth / 2.0 + 0.5);
    } else if (run.size() > 1) {
      painter.setPen(pen);
      painter.setBrush(Qt::NoBrush);
      painter.drawPolyline(run);
    }
    run.clear();
  };
  for (const Sample& sample : samples_) {
    if (!sample.joined) flush();
    const QPointF point(sample.x + 0.5, YOf(sample.value) + 0.5);
    // Points on the same pixel add nothing; if a whole piece falls on one pixel it is left with
    // one point and becomes a dot.
    if (run.isEmpty() || run.back() != point) run.push_back(point);
  }
  // The last piece has no break after it and would otherwise not be drawn.
  flush();
  painter.setRenderHint(QPainter::Antialiasing, false);
}

void HistoryChart::PaintMarker(QPainter& painter) const {
  // The displayed record: a thin line across the plot and a ring on its point.
  const QPoint point = PointOfRecord(marked_);
  // The marked record is out of view, has no time on a time axis, or has no finite value.
  if (point.x() < 0) return;
  const QRect& plot = layout_.plot;
  painter.setPen(QPen(kMarker, 1));
  painter.drawLine(point.x(), plot.top(), point.x(), plot.bottom());
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(kMarker, 2));
  painter.setBrush(Qt::white);
  painter.drawEllipse(QPointF(point.x() + 0.5, point.y() + 0.5), kMarkerRadius, kMarkerRadius);
  painter.setRenderHint(QPainter::Antialiasing, false);
}

void HistoryChart::PaintCategoryLabels(QPainter& painter) const {
  // A tick every k rows, a label on every labelled row.
  const long long rows = layout_.count;
  if (rows <= 0) return;
  const QRect& plot = layout_.plot;
  const QFontMetrics metrics(font());
  painter.setPen(QPen(kAxisText, 1));
  const long long step = layout_.labelStep;
  const int tickTop = plot.bottom() + 1;
  const long long firstRow = layout_.first + 1;
  // Rounds up to the first tick row in view in the same way as ComputeRowLabels, but with the tick
  // spacing, which may be finer than that of the labels.
  for (long long row = ((firstRow - 1 + step - 1) / step) * step + 1; row <= layout_.first + rows;
       row += step) {
    // XOfRow wants the row counted from the start of the view, while row is a record number.
    const int x = XOfRow(row - 1 - layout_.first);
    painter.drawLine(x, tickTop, x, tickTop + kTickLength - 1);
  }
  const int textTop = tickTop + kTickLength + 2;
  for (std::size_t i = 0; i < layout_.labelledRows.size(); ++i) {
    const int x = XOfRow(layout_.labelledRows[i] - 1 - layout_.first);
    const QString& text = layout_.labels[static_cast<int>(i)];
    if (layout_.labelsRotated) {
      // Upright text reading upwards, its end just below the tick, the
      // glyphs centred on the tick.
      const QRect glyphs = metrics.tightBoundingRect(text);
      painter.save();
      painter.translate(x, textTop);
      painter.rotate(-90);
      // With glyphs from -8 to -1 about the baseline this gives 4, so they reach from -4 to 3
      // around the tick.
      const int baseline = -(glyphs.top() + glyphs.bottom() + 1) / 2;
      painter.drawText(QPoint(-metrics.horizontalAdvance(text), baseline), text);
      painter.restore();
    } else {
      const int textWidth = metrics.horizontalAdvance(text);
      painter.drawText(QRect(x - textWidth / 2 - 1, textTop, textWidth + 2, metrics.height()),
                       Qt::AlignHCenter | Qt::AlignTop, text);
    }
  }
}

void HistoryChart::PaintTimeLabels(QPainter& painter) const {
  const QRect& plot = layout_.plot;
  const QFontMetrics metrics(font());
  const int tickTop = plot.bottom() + 1;
  const int textTop = tickTop + kTickLength + 2;
  for (std::size_t i = 0; i < layout_.timeTicks.size(); ++i) {
    const int x = XOfTime(layout_.timeTicks[i]);
    painter.setPen(QPen(kGridLine, 1));
    // Drawn after the series and the border, so the line stops one pixel short at both ends to
    // leave the border whole.
    painter.drawLine(x, plot.top() + 1, x, plot.bottom() - 1);
    painter.setPen(QPen(kAxisText, 1));
    painter.drawLine(x, tickTop, x, tickTop + kTickLength - 1);
    const QString& text = layout_.labels[static_cast<int>(i)];
    const int textWidth = metrics.horizontalAdvance(text);
    painter.drawText(QRect(x - textWidth / 2 - 1, textTop, textWidth + 2, metrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop, text);
  }
}

void HistoryChart::PaintNotes(QPainter& painter) const {
  const QString& note = layout_.note;
  if (note.isEmpty()) return;
  const QFontMetrics metrics(font());
  const QRect& plot = layout_.plot;
  QRect box(0, 0, metrics.horizontalAdvance(note) + 8, metrics.height() + 2);
  // Without any timed record the plot is empty and the note takes its centre; otherwise it sits in
  // the upper right corner.
  if (orderedTimes_.empty()) {
    box.moveCenter(plot.center());
  } else {
    box.moveTopRight(plot.topRight() + QPoint(-3, 3));
  }
  // Covers the series and grid lines behind the note, which would make it hard to read.
  painter.fillRect(box, kPlotBackground);
  painter.setPen(kNoteText);
  painter.drawText(box, Qt::AlignCenter, note);
}

}  // namespace orvilex
