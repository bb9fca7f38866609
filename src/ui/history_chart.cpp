#include "ui/history_chart.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLine>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QToolTip>
#include <QVector>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "decoding/field_catalogue.h"
#include "decoding/record_store.h"
#include "decoding/value_text.h"
#include "ui/windows1252.h"

namespace orvilex {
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

// The chart's only reads of the records: the charted column and a record's
// time stamp.
void ReadColumn(const RecordStore& store, int field, std::vector<double>& out) {
  out.assign(static_cast<std::size_t>(std::max(0, store.Count())), 0.0);
  double* values = out.data();
  store.ForEachValue(field, [values](int n, double v) { values[n - 1] = v; });
}

const std::string& StampOf(const RecordStore& store, int recordNumber) {
  return store.Timestamp(recordNumber);
}

}  // namespace

HistoryChart::HistoryChart(QWidget* parent) : QWidget(parent) {
  setToolTip(QStringLiteral("graphical value"));
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Small enough for forty upright labels side by side across the chart.
  QFont small = font();
  small.setPixelSize(11);
  setFont(small);
}

HistoryChart::~HistoryChart() = default;

void HistoryChart::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) Invalidate();
  QWidget::changeEvent(event);
}

QSize HistoryChart::sizeHint() const { return QSize(681, 289); }
QSize HistoryChart::minimumSizeHint() const { return QSize(120, 80); }

void HistoryChart::DrawHistory(const RecordStore& store, int field, bool bars) {
  store_ = &store;
  field_ = field;
  bars_ = bars;
  ReadColumn(store, field, values_);
  hoverRecord_ = 0;
  Invalidate();
  update();
}

void HistoryChart::SetCornerReserve(QSize size) {
  cornerReserve_ = size;
  Invalidate();
  update();
}

void HistoryChart::Invalidate() { layoutValid_ = false; }

const ChartLayout& HistoryChart::Layout() const {
  EnsureLayout();
  return layout_;
}

void HistoryChart::EnsureLayout() const {
  if (layoutValid_ && layoutSize_ == size()) return;
  ComputeLayout();
  layoutSize_ = size();
  layoutValid_ = true;
}

double HistoryChart::ValueOfRow(long long row) const {
  return values_[static_cast<std::size_t>(layout_.first + row)];
}

void HistoryChart::ComputeAxis(int plotHeight) const {
  layout_.axis = ValueAxis();
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  const double* v = values_.data() + layout_.first;
  for (long long i = 0; i < layout_.count; ++i) {
    if (!std::isfinite(v[i])) continue;
    if (v[i] < low) low = v[i];
    if (v[i] > high) high = v[i];
  }
  if (!(low <= high)) return;  // no rows (or nothing finite): an empty plot without ticks
  // Ticks about two text lines apart.
  const int lineHeight = std::max(1, QFontMetrics(font()).height());
  const int maxIntervals = std::clamp(plotHeight / (2 * lineHeight), 1, 10);
  layout_.axis = FitValueAxis(low, high, bars_, maxIntervals, LocaleDecimalSeparator());
}

void HistoryChart::ComputeLabels() const {
  // Rows r with (r - 1) divisible by the spacing carry a label, so the
  // labels stay on their rows when the view moves.
  layout_.labelledRows.clear();
  layout_.labels.clear();
  const long long every = layout_.labelEvery;
  const long long firstRow = layout_.first + 1;
  const long long lastRow = layout_.first + layout_.count;
  for (long long row = ((firstRow - 1 + every - 1) / every) * every + 1; row <= lastRow; row += every) {
    const int n = static_cast<int>(row);
    layout_.labelledRows.push_back(n);
    layout_.labels.push_back(RowLabel(store_ != nullptr ? StampOf(*store_, n) : std::string(), n));
  }
}

void HistoryChart::ComputeLayout() const {
  const QFontMetrics metrics(font());
  const int lineHeight = metrics.height();
  const int w = width();
  const int h = height();
  layout_.first = 0;
  layout_.count = RowCount();
  const long long rows = layout_.count;
  layout_.labelStep = LabelStepFor(rows);

  // Widest label, and how thick the glyphs of the labels are: upright
  // labels may stand that far apart plus a small gap.
  layout_.labelEvery = layout_.labelStep;
  ComputeLabels();
  int labelExtent = 0;
  int labelThickness = 0;
  for (const QString& label : layout_.labels) {
    labelExtent = std::max(labelExtent, metrics.horizontalAdvance(label));
    labelThickness = std::max(labelThickness, metrics.tightBoundingRect(label).height());
  }

  const int top = lineHeight / 2 + 4;
  int bottom = kTickLength + 2 + lineHeight + 2;
  int right = 10;
  int left = 0, plotWidth = 1, plotHeight = 1;
  int axisHeight = -1;  // plot height the value axis was computed for
  CategoryLabelFit fit;
  for (int pass = 0; pass < 3; ++pass) {
    plotHeight = std::max(1, h - top - bottom);
    ComputeAxis(plotHeight);
    axisHeight = plotHeight;
    int tickTextWidth = 0;
    for (const QString& text : layout_.axis.tickTexts) {
      tickTextWidth = std::max(tickTextWidth, metrics.horizontalAdvance(text));
    }
    left = std::max(20, tickTextWidth + kTickLength + 6);
    plotWidth = std::max(1, w - left - right);
    fit = FitCategoryLabels(rows, layout_.labelStep, plotWidth, labelExtent, labelThickness);

    const int newBottom = std::min(std::max(h / 2, kTickLength + lineHeight + 4),
                                   kTickLength + 2 + (fit.rotated ? labelExtent : lineHeight) + 2);
    // Half a label may stand out right of the plot.
    const int overhang = fit.rotated ? (labelThickness + 1) / 2 : (labelExtent + 1) / 2;
    int newRight = fit.rotated ? 10 : std::max(10, overhang + 2);
    if (!cornerReserve_.isEmpty()) newRight = std::max(newRight, cornerReserve_.width() + overhang + 3);
    if (newBottom == bottom && newRight == right) break;
    bottom = newBottom;
    right = newRight;
  }
  plotHeight = std::max(1, h - top - bottom);
  if (plotHeight != axisHeight) ComputeAxis(plotHeight);
  layout_.plot = QRect(left, top, plotWidth, plotHeight);
  layout_.labelEvery = fit.every;
  layout_.labelsRotated = fit.rotated;
  ComputeLabels();

  if (rows > plotWidth) {
    AggregateColumns(values_.data() + layout_.first, rows, plotWidth, columns_);
  } else {
    columns_.clear();
  }
}

int HistoryChart::YOf(double value) const {
  const ValueAxis& axis = layout_.axis;
  const QRect& plot = layout_.plot;
  const long double range = axis.high - axis.low;
  long double fraction = range > 0 ? (axis.high - value) / range : 0.5L;
  fraction = std::clamp(fraction, 0.0L, 1.0L);
  return plot.top() + static_cast<int>(std::lround(static_cast<double>(fraction * (plot.height() - 1))));
}

int HistoryChart::XOfRow(long long row) const {
  return layout_.plot.left() + ColumnOfRow(row, layout_.count, layout_.plot.width());
}

QPoint HistoryChart::PointOfRecord(int recordNumber) const {
  if (recordNumber < 1 || recordNumber > RowCount()) return QPoint(-1, -1);
  EnsureLayout();
  const long long row = recordNumber - 1 - layout_.first;
  if (row < 0 || row >= layout_.count) return QPoint(-1, -1);
  const double v = ValueOfRow(row);
  if (!std::isfinite(v)) return QPoint(-1, -1);
  return QPoint(XOfRow(row), YOf(v));
}

int HistoryChart::RecordAt(QPoint position) const {
  EnsureLayout();
  const long long rows = layout_.count;
  if (rows == 0) return 0;
  const QRect& plot = layout_.plot;
  if (!plot.contains(position)) return 0;
  const int w = plot.width();
  const long long c = position.x() - plot.left();
  if (rows <= w) return static_cast<int>(layout_.first + RowOfColumn(c, rows, w)) + 1;
  const long long begin = FirstRowOfColumn(c, rows, w);
  const long long end = std::max(begin + 1, FirstRowOfColumn(c + 1, rows, w));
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
  const double v = values_[static_cast<std::size_t>(recordNumber - 1)];
  QString text = QStringLiteral("Record %1").arg(recordNumber);
  if (store_ != nullptr && store_->Contains(recordNumber)) {
    const std::string& stamp = StampOf(*store_, recordNumber);
    if (!stamp.empty()) text += QLatin1Char('\n') + FromWindows1252(stamp);
  }
  const char separator = LocaleDecimalSeparator();
  QString value;
  if (field_ >= 0 && field_ < kFieldCount) {
    const std::optional<std::string> shown = ValueText(field_, v, separator);
    value = FromWindows1252(shown ? *shown : FormatNumber(v, separator));
    const FieldInfo& info = FieldCatalogue::Field(field_);
    if (info.Kind == DisplayKind::Number && info.Unit[0] != '\0') {
      value += QLatin1Char(' ') + FromWindows1252(info.Unit);
    }
  } else {
    value = FromWindows1252(FormatNumber(v, separator));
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
  PaintChart(painter);
}

void HistoryChart::PaintChart(QPainter& painter) const {
  painter.fillRect(rect(), palette().window());
  painter.fillRect(layout_.plot, kPlotBackground);
  PaintValueAxis(painter);
  if (layout_.count > 0 && !layout_.axis.ticks.empty()) {
    painter.save();
    painter.setClipRect(layout_.plot);
    if (bars_) {
      PaintBars(painter);
    } else {
      PaintLine(painter);
    }
    painter.restore();
  }
  painter.setPen(QPen(kPlotBorder, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(layout_.plot.adjusted(0, 0, -1, -1));
  PaintCategoryLabels(painter);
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
    const QRect box(0, y - metrics.height() / 2, plot.left() - kTickLength - 3, metrics.height());
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, axis.tickTexts[static_cast<int>(i)]);
  }
}

void HistoryChart::PaintBars(QPainter& painter) const {
  const QRect& plot = layout_.plot;
  const long long rows = layout_.count;
  const int w = plot.width();
  const long double zero = std::clamp(0.0L, layout_.axis.low, layout_.axis.high);
  const int baseline = YOf(static_cast<double>(zero));
  const double rowWidth = static_cast<double>(w) / static_cast<double>(rows);
  if (rows <= w && rowWidth >= kMinBarWidthForOutline) {
    // Separate bars with a thin outline.
    const double gap = rowWidth * 0.2;
    painter.setPen(QPen(kBarOutline, kBarOutlineWidth));
    painter.setBrush(kSeries);
    for (long long i = 0; i < rows; ++i) {
      const double v = ValueOfRow(i);
      if (!std::isfinite(v)) continue;
      const int x0 = plot.left() + static_cast<int>(std::lround(static_cast<double>(i) * rowWidth + gap / 2));
      const int x1 =
          plot.left() + static_cast<int>(std::lround(static_cast<double>(i + 1) * rowWidth - gap / 2)) - 1;
      const int y = YOf(v);
      const int yTop = std::min(y, baseline);
      const int yBottom = std::max(y, baseline);
      // drawRect's outline covers width + 1 pixels with a 1-pixel pen.
      painter.drawRect(x0, yTop, std::max(1, x1 - x0), std::max(0, yBottom - yTop));
    }
    return;
  }
  // One column of pixels from zero to the extremes of its rows.
  QVector<QLine> lines;
  lines.reserve(w);
  for (int c = 0; c < w; ++c) {
    double low, high;
    if (rows <= w) {
      const double v = ValueOfRow(RowOfColumn(c, rows, w));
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
    lines.push_back(QLine(plot.left() + c, yHigh, plot.left() + c, yLow));
  }
  painter.setPen(QPen(kSeries, 1));
  painter.drawLines(lines);
}

void HistoryChart::PaintLine(QPainter& painter) const {
  const QRect& plot = layout_.plot;
  const long long rows = layout_.count;
  const int w = plot.width();
  if (rows > w) {
    // More rows than pixel columns: in each column the line covers the
    // values of its rows and the step from the previous column's last value
    // (the column's minimum-maximum envelope), widened by the heavy pen by a
    // pixel on every side. Painted as one pixel-wide line per column, which
    // costs the same for any number of rows.
    std::vector<int> top(static_cast<std::size_t>(w), INT_MAX);
    std::vector<int> bottom(static_cast<std::size_t>(w), INT_MIN);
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
      lines.push_back(QLine(plot.left() + c, high - reach, plot.left() + c, low + reach));
    }
    painter.setPen(QPen(kSeries, 1));
    painter.drawLines(lines);
    return;
  }

  QPolygon points;
  points.reserve(static_cast<int>(rows));
  for (long long i = 0; i < rows; ++i) {
    const double v = ValueOfRow(i);
    if (!std::isfinite(v)) continue;
    const QPoint point(XOfRow(i), YOf(v));
    if (points.isEmpty() || points.back() != point) points.push_back(point);
  }
  if (points.size() == 1) {
    // A single value: a dot as thick as the line.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kSeries);
    painter.drawEllipse(points.front(), kLinePenWidth, kLinePenWidth);
  } else if (points.size() > 1) {
    painter.setPen(QPen(kSeries, kLinePenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(points);
  }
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
  for (long long row = ((firstRow - 1 + step - 1) / step) * step + 1; row <= layout_.first + rows;
       row += step) {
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

}  // namespace orvilex
