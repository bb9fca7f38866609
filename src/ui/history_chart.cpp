#include "ui/history_chart.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLine>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QToolTip>
#include <QVector>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

#include "decoding/field_catalogue.h"
#include "decoding/record_store.h"
#include "decoding/value_text.h"
#include "ui/windows1252.h"

namespace {

// Colours of the chart.
const QColor kPlotBackground(255, 255, 255);
const QColor kPlotBorder(128, 128, 128);
const QColor kGridLine(224, 224, 224);
const QColor kAxisText(0, 0, 0);
const QColor kSeries(40, 80, 200);
const QColor kBarOutline(0, 0, 0);

constexpr int kTickLength = 4;
constexpr int kLinePenWidth = 3;  // the line mode's heavy pen
constexpr int kBarOutlineWidth = 1;
constexpr int kMinBarWidthForOutline = 4;  // narrower bars are drawn as plain columns
constexpr int kMaxTickTexts = 64;          // safety bound for the value axis

long long CeilDiv(long long a, long long b) {  // b > 0
  return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// Text of a value-axis tick for a step of mult * 10^exponent.
QString TickText(long double value, int exponent, long double maxAbs, char separator) {
  QString text;
  if (maxAbs < 1e7L && exponent >= -6) {
    text = QString::number(static_cast<double>(value), 'f', std::max(0, -exponent));
  } else {
    const int magnitude = maxAbs > 0 ? static_cast<int>(std::floor(std::log10(static_cast<double>(maxAbs)))) : 0;
    const int digits = std::clamp(magnitude - exponent + 1, 1, 17);
    text = QString::number(static_cast<double>(value), 'g', digits);
  }
  if (separator != '.') text.replace(QLatin1Char('.'), QLatin1Char(separator));
  return text;
}

}  // namespace

QString RowLabel(const std::string& timestamp, int recordNumber) {
  const std::string::size_type at = timestamp.find("UTC");
  // at is 0-based, so a 1-based position of 14 or later is at >= 13.
  if (at != std::string::npos && at >= 13) {
    return orvilex::FromWindows1252(timestamp.substr(at - 13, 5));
  }
  return QString::number(recordNumber);
}

int LabelStepFor(int rowCount) {
  if (rowCount <= 40) return 1;
  const int quotient = rowCount / 40;
  const int twiceRemainder = 2 * (rowCount % 40);
  if (twiceRemainder > 40) return quotient + 1;
  if (twiceRemainder == 40) return quotient % 2 == 0 ? quotient : quotient + 1;
  return quotient;
}

HistoryChart::HistoryChart(QWidget* parent) : QWidget(parent) {
  setToolTip(QStringLiteral("graphical value"));
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Small enough for forty upright labels side by side across the chart.
  QFont small = font();
  small.setPixelSize(11);
  setFont(small);
}

void HistoryChart::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) Invalidate();
  QWidget::changeEvent(event);
}

HistoryChart::~HistoryChart() = default;

QSize HistoryChart::sizeHint() const { return QSize(681, 289); }
QSize HistoryChart::minimumSizeHint() const { return QSize(120, 80); }

void HistoryChart::DrawHistory(const orvilex::RecordStore& store, int field, bool bars) {
  store_ = &store;
  field_ = field;
  bars_ = bars;

  const int count = std::max(0, store.Count());
  values_.assign(static_cast<std::size_t>(count), 0.0);
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  double* out = values_.data();
  store.ForEachValue(field, [&](int n, double v) {
    out[n - 1] = v;
    if (std::isfinite(v)) {
      if (v < low) low = v;
      if (v > high) high = v;
    }
  });
  hasData_ = low <= high;
  dataMin_ = hasData_ ? low : 0;
  dataMax_ = hasData_ ? high : 0;

  // The labels that can be drawn: rows 1, 1 + k, 1 + 2k, ... (at most about
  // 60 of them), taken now so that a repaint never needs the store.
  stepLabels_.clear();
  const int step = LabelStepFor(count);
  for (long long row = 1; row <= count; row += step) {
    const int n = static_cast<int>(row);
    stepLabels_.push_back(RowLabel(store.Timestamp(n), n));
  }

  hoverRecord_ = 0;
  Invalidate();
  update();
}

void HistoryChart::SetCornerReserve(QSize size) {
  cornerReserve_ = size;
  Invalidate();
  update();
}

QString HistoryChart::RowLabelAt(int row) const {
  if (row < 1 || row > RowCount()) return QString();
  if (store_ != nullptr && store_->Contains(row)) return RowLabel(store_->Timestamp(row), row);
  return QString::number(row);
}

void HistoryChart::Invalidate() {
  layoutValid_ = false;
  columnsWidth_ = -1;
}

QRect HistoryChart::PlotRect() const {
  EnsureLayout();
  return plot_;
}

std::vector<int> HistoryChart::LabelledRows() const {
  EnsureLayout();
  std::vector<int> rows;
  for (long long row = 1; row <= RowCount(); row += labelEvery_) rows.push_back(static_cast<int>(row));
  return rows;
}

bool HistoryChart::LabelsRotated() const {
  EnsureLayout();
  return labelsRotated_;
}

std::vector<double> HistoryChart::ValueTicks() const {
  EnsureLayout();
  std::vector<double> ticks;
  for (const long double tick : axis_.ticks) ticks.push_back(static_cast<double>(tick));
  return ticks;
}

QStringList HistoryChart::ValueTickTexts() const {
  EnsureLayout();
  return axis_.tickTexts;
}

QString HistoryChart::LabelText(int row) const {
  const int step = LabelStep();
  if (row < 1 || (row - 1) % step != 0) return QString::number(row);
  const std::size_t slot = static_cast<std::size_t>((row - 1) / step);
  return slot < stepLabels_.size() ? stepLabels_[slot] : QString::number(row);
}

void HistoryChart::ComputeValueAxis(int plotHeight) const {
  axis_ = ValueAxis();
  if (!hasData_) return;  // no rows (or nothing finite): an empty plot without ticks

  long double low = dataMin_;
  long double high = dataMax_;
  if (bars_) {  // bars grow from zero
    low = std::min(low, 0.0L);
    high = std::max(high, 0.0L);
  }
  if (!(high > low)) {  // every value the same
    long double pad = std::fabs(low) * 0.1L;
    if (!(pad > 0)) pad = 1;
    low -= pad;
    high += pad;
  }

  // Round-number steps of 1, 2 or 5 times a power of ten, about two text
  // lines apart. Long double keeps spans like -DBL_MAX..DBL_MAX finite.
  const int lineHeight = std::max(1, QFontMetrics(font()).height());
  const int maxIntervals = std::clamp(plotHeight / (2 * lineHeight), 1, 10);
  const long double span = high - low;
  const long double raw = span / maxIntervals;
  int exponent = static_cast<int>(std::floor(std::log10(raw)));
  long double power = std::pow(10.0L, exponent);
  long double step = power;
  for (const int mult : {1, 2, 5, 10}) {
    step = mult * power;
    if (span / step <= maxIntervals + 1e-9L) break;
  }
  if (step >= 10 * power) {  // 10 * 10^e: move to the next power
    ++exponent;
    power *= 10;
  }
  long double niceLow = std::floor(low / step) * step;
  long double niceHigh = std::ceil(high / step) * step;
  niceLow = std::max(niceLow, static_cast<long double>(-DBL_MAX));
  niceHigh = std::min(niceHigh, static_cast<long double>(DBL_MAX));
  if (!(niceHigh > niceLow)) {
    niceLow = low;
    niceHigh = high;
  }
  axis_.low = niceLow;
  axis_.high = niceHigh;

  const char separator = orvilex::LocaleDecimalSeparator();
  const long double maxAbs = std::max(std::fabs(niceLow), std::fabs(niceHigh));
  const long double first = std::ceil(niceLow / step);
  for (int j = 0; j < kMaxTickTexts; ++j) {
    long double tick = (first + j) * step;
    if (tick > niceHigh + step * 1e-6L) break;
    if (tick < niceLow - step * 1e-6L) continue;
    if (std::fabs(tick) < step * 1e-6L) tick = 0;
    // Steps finer than the doubles near the values collapse; keep one of each.
    if (!axis_.ticks.empty() && static_cast<double>(tick) <= static_cast<double>(axis_.ticks.back())) continue;
    const QString text = TickText(tick, exponent, maxAbs, separator);
    if (!axis_.tickTexts.isEmpty() && axis_.tickTexts.back() == text) continue;
    axis_.ticks.push_back(tick);
    axis_.tickTexts.push_back(text);
  }
}

void HistoryChart::EnsureLayout() const {
  if (layoutValid_ && layoutSize_ == size()) {
    if (RowCount() > plot_.width() && columnsWidth_ != plot_.width()) ComputeColumns();
    return;
  }
  const QFontMetrics metrics(font());
  const int lineHeight = metrics.height();
  const int rows = RowCount();
  const int w = width();
  const int h = height();

  // Widest label, and how thick the glyphs of the labels are: upright
  // labels may stand that far apart plus a small gap.
  int labelExtent = 0;
  int labelThickness = 0;
  for (const QString& label : stepLabels_) {
    labelExtent = std::max(labelExtent, metrics.horizontalAdvance(label));
    labelThickness = std::max(labelThickness, metrics.tightBoundingRect(label).height());
  }

  const int top = lineHeight / 2 + 4;
  int bottom = kTickLength + 2 + lineHeight + 2;
  int right = 10;
  int left = 0, plotWidth = 1, plotHeight = 1;
  int axisHeight = -1;  // plot height the value axis was computed for
  int labelEvery = 1;
  bool rotated = false;
  for (int pass = 0; pass < 3; ++pass) {
    plotHeight = std::max(1, h - top - bottom);
    ComputeValueAxis(plotHeight);
    axisHeight = plotHeight;
    int tickTextWidth = 0;
    for (const QString& text : axis_.tickTexts) tickTextWidth = std::max(tickTextWidth, metrics.horizontalAdvance(text));
    left = std::max(20, tickTextWidth + kTickLength + 6);
    plotWidth = std::max(1, w - left - right);

    // Category labels: every k-th row; when even those would touch, upright
    // text; when that still does not fit, every 2k-th, 3k-th, ... row.
    labelEvery = LabelStepFor(rows);
    rotated = false;
    if (rows > 0) {
      const double rowWidth = static_cast<double>(plotWidth) / rows;
      const int step = LabelStepFor(rows);
      for (long long every = step;; every += step) {
        const double spacing = every * rowWidth;
        if (labelExtent + 6 <= spacing || every >= rows) {
          rotated = false;
          labelEvery = static_cast<int>(std::min<long long>(every, rows));
          break;
        }
        if (labelThickness + 2 <= spacing) {
          rotated = true;
          labelEvery = static_cast<int>(every);
          break;
        }
      }
    }
    const int newBottom =
        std::min(std::max(h / 2, kTickLength + lineHeight + 4),
                 kTickLength + 2 + (rotated ? labelExtent : lineHeight) + 2);
    // Half a label may stand out right of the plot.
    const int overhang = rotated ? (labelThickness + 1) / 2 : (labelExtent + 1) / 2;
    int newRight = rotated ? 10 : std::max(10, overhang + 2);
    if (!cornerReserve_.isEmpty()) newRight = std::max(newRight, cornerReserve_.width() + overhang + 3);
    if (newBottom == bottom && newRight == right) break;
    bottom = newBottom;
    right = newRight;
  }
  plotHeight = std::max(1, h - top - bottom);
  if (plotHeight != axisHeight) ComputeValueAxis(plotHeight);
  plot_ = QRect(left, top, plotWidth, plotHeight);
  labelEvery_ = labelEvery;
  labelsRotated_ = rotated;
  layoutSize_ = size();
  layoutValid_ = true;
  if (rows > plotWidth && columnsWidth_ != plotWidth) ComputeColumns();
}

int HistoryChart::ColumnOfIndex(long long index) const {
  // The column holding the centre of row `index`'s category.
  const long long w = plot_.width();
  const long long n = std::max<long long>(1, RowCount());
  return static_cast<int>(((2 * index + 1) * w) / (2 * n));
}

long long HistoryChart::FirstIndexOfColumn(long long column) const {
  // The first row whose centre lies at or right of `column`.
  const long long w = plot_.width();
  const long long n = RowCount();
  return std::clamp<long long>(CeilDiv(2 * column * n - w, 2 * w), 0, n);
}

void HistoryChart::ComputeColumns() const {
  const int w = plot_.width();
  columns_.assign(static_cast<std::size_t>(w), ColumnSpan{0, 0, 0, 0, false});
  const double* v = values_.data();
  long long begin = FirstIndexOfColumn(0);
  for (int c = 0; c < w; ++c) {
    const long long end = FirstIndexOfColumn(c + 1);
    ColumnSpan span{0, 0, 0, 0, false};
    for (long long i = begin; i < end; ++i) {
      const double x = v[i];
      if (!std::isfinite(x)) continue;
      if (!span.filled) {
        span = ColumnSpan{x, x, x, x, true};
      } else {
        if (x < span.min) span.min = x;
        if (x > span.max) span.max = x;
        span.last = x;
      }
    }
    columns_[static_cast<std::size_t>(c)] = span;
    begin = end;
  }
  columnsWidth_ = w;
}

int HistoryChart::YOf(double value) const {
  const long double range = axis_.high - axis_.low;
  long double fraction = range > 0 ? (axis_.high - value) / range : 0.5L;
  fraction = std::clamp(fraction, 0.0L, 1.0L);
  return plot_.top() + static_cast<int>(std::lround(static_cast<double>(fraction * (plot_.height() - 1))));
}

QPoint HistoryChart::PointOfRecord(int recordNumber) const {
  if (recordNumber < 1 || recordNumber > RowCount()) return QPoint(-1, -1);
  EnsureLayout();
  const double v = values_[static_cast<std::size_t>(recordNumber - 1)];
  if (!std::isfinite(v)) return QPoint(-1, -1);
  return QPoint(plot_.left() + ColumnOfIndex(recordNumber - 1), YOf(v));
}

int HistoryChart::RecordAt(QPoint position) const {
  const int rows = RowCount();
  if (rows == 0) return 0;
  EnsureLayout();
  if (!plot_.contains(position)) return 0;
  const long long w = plot_.width();
  const long long c = position.x() - plot_.left();
  if (rows <= w) {
    // The row whose category holds the centre of the pixel column.
    const long long index = ((2 * c + 1) * rows) / (2 * w);
    return static_cast<int>(std::min<long long>(index, rows - 1)) + 1;
  }
  const long long begin = FirstIndexOfColumn(c);
  const long long end = std::max(begin + 1, FirstIndexOfColumn(c + 1));
  long long best = begin;
  int bestDistance = std::numeric_limits<int>::max();
  for (long long i = begin; i < end && i < rows; ++i) {
    const double v = values_[static_cast<std::size_t>(i)];
    if (!std::isfinite(v)) continue;
    const int distance = std::abs(YOf(v) - position.y());
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return static_cast<int>(best) + 1;
}

QString HistoryChart::HoverText(int recordNumber) const {
  if (recordNumber < 1 || recordNumber > RowCount()) return QString();
  const double v = values_[static_cast<std::size_t>(recordNumber - 1)];
  QString text = QStringLiteral("Record %1").arg(recordNumber);
  if (store_ != nullptr && store_->Contains(recordNumber)) {
    const std::string& stamp = store_->Timestamp(recordNumber);
    if (!stamp.empty()) text += QLatin1Char('\n') + orvilex::FromWindows1252(stamp);
  }
  const char separator = orvilex::LocaleDecimalSeparator();
  QString value;
  if (field_ >= 0 && field_ < orvilex::kFieldCount) {
    const std::optional<std::string> shown = orvilex::ValueText(field_, v, separator);
    value = orvilex::FromWindows1252(shown ? *shown : orvilex::FormatNumber(v, separator));
    const orvilex::FieldInfo& info = orvilex::FieldCatalogue::Field(field_);
    if (info.Kind == orvilex::DisplayKind::Number && info.Unit[0] != '\0') {
      value += QLatin1Char(' ') + orvilex::FromWindows1252(info.Unit);
    }
  } else {
    value = orvilex::FromWindows1252(orvilex::FormatNumber(v, separator));
  }
  return text + QLatin1Char('\n') + value;
}

bool HistoryChart::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int n = RecordAt(help->pos());
    if (n > 0) {
      QToolTip::showText(help->globalPos(), HoverText(n), this);
      return true;
    }
    // Elsewhere the widget's own tool tip ("graphical value") is shown.
  }
  return QWidget::event(event);
}

void HistoryChart::mouseMoveEvent(QMouseEvent* event) {
  const int n = RecordAt(event->position().toPoint());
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
  hoverRecord_ = 0;
  QWidget::leaveEvent(event);
}

void HistoryChart::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const int n = RecordAt(event->position().toPoint());
    if (n > 0) {
      emit RecordClicked(n);
      event->accept();
      return;
    }
  }
  QWidget::mousePressEvent(event);
}

void HistoryChart::resizeEvent(QResizeEvent* event) {
  layoutValid_ = false;
  QWidget::resizeEvent(event);
}

void HistoryChart::paintEvent(QPaintEvent*) {
  EnsureLayout();
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  painter.fillRect(plot_, kPlotBackground);

  const int rows = RowCount();
  const int w = plot_.width();
  const QFontMetrics metrics(font());

  // Value axis: grid lines, ticks and their texts.
  painter.setPen(QPen(kGridLine, 1));
  for (const long double tick : axis_.ticks) {
    const int y = YOf(static_cast<double>(tick));
    painter.drawLine(plot_.left(), y, plot_.right(), y);
  }
  painter.setPen(QPen(kAxisText, 1));
  for (int i = 0; i < static_cast<int>(axis_.ticks.size()); ++i) {
    const int y = YOf(static_cast<double>(axis_.ticks[static_cast<std::size_t>(i)]));
    painter.drawLine(plot_.left() - kTickLength, y, plot_.left() - 1, y);
    const QRect box(0, y - metrics.height() / 2, plot_.left() - kTickLength - 3, metrics.height());
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, axis_.tickTexts[i]);
  }

  // Series.
  if (rows > 0 && hasData_) {
    painter.save();
    painter.setClipRect(plot_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const long double zero = std::clamp(0.0L, axis_.low, axis_.high);
    const int baseline = YOf(static_cast<double>(zero));
    if (bars_) {
      const double rowWidth = static_cast<double>(w) / rows;
      if (rows <= w && rowWidth >= kMinBarWidthForOutline) {
        // Separate bars with a thin outline.
        const double gap = rowWidth * 0.2;
        painter.setPen(QPen(kBarOutline, kBarOutlineWidth));
        painter.setBrush(kSeries);
        for (int i = 0; i < rows; ++i) {
          const double v = values_[static_cast<std::size_t>(i)];
          if (!std::isfinite(v)) continue;
          const int x0 = plot_.left() + static_cast<int>(std::lround(i * rowWidth + gap / 2));
          const int x1 = plot_.left() + static_cast<int>(std::lround((i + 1) * rowWidth - gap / 2)) - 1;
          const int y = YOf(v);
          const int yTop = std::min(y, baseline);
          const int yBottom = std::max(y, baseline);
          // drawRect's outline covers width + 1 pixels with a 1-pixel pen.
          painter.drawRect(x0, yTop, std::max(1, x1 - x0), std::max(0, yBottom - yTop));
        }
      } else {
        // One column of pixels from zero to the extremes of its rows.
        QVector<QLine> lines;
        lines.reserve(w);
        for (int c = 0; c < w; ++c) {
          double low, high;
          if (rows <= w) {
            const long long index = ((2LL * c + 1) * rows) / (2LL * w);
            const double v = values_[static_cast<std::size_t>(std::min<long long>(index, rows - 1))];
            if (!std::isfinite(v)) continue;
            low = high = v;
          } else {
            const ColumnSpan& span = columns_[static_cast<std::size_t>(c)];
            if (!span.filled) continue;
            low = span.min;
            high = span.max;
          }
          const int yLow = std::max(YOf(low), baseline);
          const int yHigh = std::min(YOf(high), baseline);
          lines.push_back(QLine(plot_.left() + c, yHigh, plot_.left() + c, yLow));
        }
        painter.setPen(QPen(kSeries, 1));
        painter.drawLines(lines);
      }
    } else {
      QPolygon points;
      auto add = [&points](int x, int y) {
        if (points.isEmpty() || points.back() != QPoint(x, y)) points.push_back(QPoint(x, y));
      };
      if (rows <= w) {
        points.reserve(rows);
        for (int i = 0; i < rows; ++i) {
          const double v = values_[static_cast<std::size_t>(i)];
          if (std::isfinite(v)) add(plot_.left() + ColumnOfIndex(i), YOf(v));
        }
      }
      if (rows > w) {
        // More rows than pixel columns: the line covers, in each column, the
        // values of its rows and the step from the previous column's last
        // value; the heavy pen widens that by a pixel on every side. Painted
        // as one pixel-wide line per column, which costs the same for any
        // number of rows (a stroked polyline of 4 points per column costs
        // several times more).
        std::vector<int> top(static_cast<std::size_t>(w), INT_MAX), bottom(static_cast<std::size_t>(w), INT_MIN);
        bool havePrevious = false;
        int previousLast = 0;
        for (int c = 0; c < w; ++c) {
          const ColumnSpan& span = columns_[static_cast<std::size_t>(c)];
          if (!span.filled) continue;
          int high = YOf(span.max), low = YOf(span.min);
          if (havePrevious) {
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
          for (int d = std::max(0, c - reach); d <= std::min(w - 1, c + reach); ++d) {
            high = std::min(high, top[static_cast<std::size_t>(d)]);
            low = std::max(low, bottom[static_cast<std::size_t>(d)]);
          }
          if (high > low) continue;
          lines.push_back(QLine(plot_.left() + c, high - reach, plot_.left() + c, low + reach));
        }
        painter.setPen(QPen(kSeries, 1));
        painter.drawLines(lines);
      } else if (points.size() == 1) {
        // A single value: a dot as thick as the line.
        painter.setPen(Qt::NoPen);
        painter.setBrush(kSeries);
        painter.drawEllipse(points.front(), kLinePenWidth, kLinePenWidth);
      } else {
        painter.setPen(QPen(kSeries, kLinePenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(points);
      }
    }
    painter.restore();
  }

  painter.setPen(QPen(kPlotBorder, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(plot_.adjusted(0, 0, -1, -1));

  // Category axis: a tick every k rows, a label on every labelled row.
  if (rows > 0) {
    painter.setPen(QPen(kAxisText, 1));
    const int step = LabelStep();
    const int tickTop = plot_.bottom() + 1;
    for (long long row = 1; row <= rows; row += step) {
      const int x = plot_.left() + ColumnOfIndex(row - 1);
      painter.drawLine(x, tickTop, x, tickTop + kTickLength - 1);
    }
    const int textTop = tickTop + kTickLength + 2;
    for (long long row = 1; row <= rows; row += labelEvery_) {
      const int x = plot_.left() + ColumnOfIndex(row - 1);
      const QString text = LabelText(static_cast<int>(row));
      if (labelsRotated_) {
        // Upright text reading upwards, its end just below the tick.
        // The glyphs are centred on the tick.
        const QRect glyphs = metrics.tightBoundingRect(text);
        painter.save();
        painter.translate(x, textTop);
        painter.rotate(-90);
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
}
