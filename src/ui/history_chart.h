#pragma once
// The history chart inside Frame1: one field over the records of the current
// load, as bars or as a heavy line, by record number or by reception time.
//
// The chart is painted by hand. It keeps its own copy of the charted column
// and reduces the records in view to one entry per pixel column of the plot
// area, so painting costs the same at a hundred and at a million records.
// The view zooms and pans over the records (wheel, drag, keys, context
// menu); the value axis fits the records in view. The arithmetic lives in
// chart_maths.h.

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/chart_maths.h"

class QAction;
class QPainter;

namespace orvilex {

class RecordStore;

// What the chart shows at its present size, computed when the size, the data
// or the view changes; painting and hit tests read it.
struct ChartLayout {
  QRect plot;                                // the plot area, in widget coordinates
  bool timeAxis = false;                     // records placed by reception time
  long long first = 0;                       // by record: first row in view, 0-based
  long long count = 0;                       // records in view
  std::int64_t timeFirst = 0, timeLast = 0;  // by time: the view, ms since 1970 UTC
  int withoutTime = 0;                       // by time: records left out, having no reception time
  ValueAxis axis;                            // the value axis of the records in view
  int labelStep = 1;                         // by record: k, a tick every k rows
  int labelEvery = 1;                        // rows between drawn labels (a multiple of k)
  bool labelsRotated = false;                // labels drawn upright because they would touch
  std::vector<int> labelledRows;             // by record: record numbers that carry a label
  std::vector<std::int64_t> timeTicks;       // by time: the ticks
  QStringList labels;                        // texts of the labelled rows or of the time ticks
  QString title;                             // drawn above the plot (saved pictures)
  QString note;                              // by time: what is left out, drawn in the plot
};

class HistoryChart : public QWidget {
  Q_OBJECT

 public:
  explicit HistoryChart(QWidget* parent = nullptr);
  ~HistoryChart() override;

  // Charts `field` over records 1..store.Count(): bars when `bars`, a line
  // otherwise. The store must outlive the chart (it is read for the time
  // stamps of hover texts and labels). The view stays as it is.
  void DrawHistory(const RecordStore& store, int field, bool bars);

  // A new load begins: the view shows all records again and what the chart
  // knows of the earlier records' reception times is forgotten.
  void StartNewLoad();

  // Keeps the category labels and the plot clear of a box of this size in
  // the chart's bottom right corner (the "B" check box lies over it).
  void SetCornerReserve(QSize size);

  // The displayed record, marked on its bar or point; 0 for none.
  void SetMarkedRecord(int recordNumber);
  int MarkedRecord() const { return marked_; }

  // --- the view --------------------------------------------------------
  // Zooms the record (or time) axis by `factor` (above 1 closer, below 1
  // further) around widget column x, which keeps what lies under it.
  void ZoomAt(int x, double factor);
  // Moves the view by a tenth of its width per step (negative: to earlier
  // records).
  void PanSteps(int steps);
  // Moves the view so that what lay under widget column fromX lies under toX.
  void PanPixels(int fromX, int toX);
  void ShowAll();
  // Shows `count` records from record `firstRecord` on (by record number).
  void ShowRange(int firstRecord, int count);
  // Shows the reception times first..last (ms since 1970 UTC), by time.
  void ShowTimes(std::int64_t first, std::int64_t last);
  bool Zoomed() const;
  // Records placed by reception time; records without one are left out.
  void SetTimeAxis(bool on);
  bool TimeAxis() const { return timeAxis_; }

  // Writes the chart as shown, at its size, with `title` above the plot:
  // SVG for a path ending in ".svg", PNG otherwise. False when the file
  // could not be written.
  bool SavePicture(const QString& path, const QString& title);

  int RowCount() const { return static_cast<int>(values_.size()); }
  bool Bars() const { return bars_; }
  int Field() const { return field_; }

  const ChartLayout& Layout() const;

  // Pixel of record n's data point (the top of its bar in bar mode);
  // (-1, -1) for a record that is not in view.
  QPoint PointOfRecord(int recordNumber) const;
  // The record under a widget position: the row whose category holds the
  // position's column; where one pixel column holds several rows, the one
  // whose value lies nearest to the position. 0 outside the plot area.
  int RecordAt(QPoint position) const;
  // The tool tip shown over a record: number, time stamp and value.
  QString HoverText(int recordNumber) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // The context menu's commands.
  QAction* ShowAllAction;
  QAction* TimeAxisAction;  // checkable
  QAction* SavePngAction;
  QAction* SaveSvgAction;

 signals:
  // The user clicked the data point of a record (1-based).
  void RecordClicked(int recordNumber);
  // The user chose "Save chart as PNG…" (svg false) or "… SVG…" (svg true).
  void SaveRequested(bool svg);

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // A record drawn on its own (the records in view fit the plot's width).
  struct Sample {
    int x;
    double value;
    int record;   // 1-based
    bool joined;  // the line comes from the previous sample
  };

  void ViewChanged();
  void Invalidate();
  void EnsureLayout() const;
  void ComputeLayout() const;
  void ClampView() const;
  void PanFrom(long long start, int fromX, int toX);
  // Lowest and highest finite value in view (low > high when there is none).
  void ValueRangeInView(double& low, double& high) const;
  void ComputeAxis(int plotHeight, double low, double high) const;
  void ComputeRowLabels() const;
  void ComputeTimeLabels() const;
  void ComputeSeries() const;
  void EnsureTimes() const;
  void EnsureRows(long long first, long long end) const;  // 0-based rows first..end-1
  int YOf(double value) const;
  int XOfRow(long long row) const;  // 0-based row in view -> widget x
  int XOfTime(std::int64_t t) const;
  double ValueOfRow(long long row) const;  // 0-based row in view
  // Time-ordered positions [begin, end) of the records in the time view.
  void TimeRange(long long& begin, long long& end) const;
  int RecordInTimeColumn(int column, int y) const;

  void PaintChart(QPainter& painter) const;
  void PaintValueAxis(QPainter& painter) const;
  void PaintBars(QPainter& painter) const;
  void PaintLine(QPainter& painter) const;
  void PaintCategoryLabels(QPainter& painter) const;
  void PaintTimeLabels(QPainter& painter) const;
  void PaintMarker(QPainter& painter) const;
  void PaintNotes(QPainter& painter) const;

  const RecordStore* store_ = nullptr;
  int field_ = 0;
  bool bars_ = true;
  // The charted column, row 1 at index 0, read from the store for rows
  // loadedFirst_ .. loadedEnd_ - 1 only.
  mutable std::vector<double> values_;
  mutable long long loadedFirst_ = 0, loadedEnd_ = 0;
  int hoverRecord_ = 0;
  int marked_ = 0;
  QSize cornerReserve_;
  QString title_;

  // The view. By record: rows [viewFirst_, viewFirst_ + viewCount_) when
  // zoomed, all rows otherwise. By time: [viewT0_, viewT1_] when zoomed.
  bool timeAxis_ = false;
  mutable bool zoomed_ = false;
  mutable long long viewFirst_ = 0, viewCount_ = 0;
  mutable bool timeZoomed_ = false;
  mutable std::int64_t viewT0_ = 0, viewT1_ = 0;

  // Reception times of the records (kNoTime where there is none), the
  // records that have one in order of time, and the gap between two records
  // beyond which the line breaks. Kept across field selections.
  mutable const RecordStore* timesOf_ = nullptr;
  mutable std::vector<std::int64_t> times_;
  mutable std::string lastTimedStamp_;              // stamp of the last record read into times_
  mutable std::vector<int> timeOrder_;              // 0-based record indices
  mutable std::vector<std::int64_t> orderedTimes_;  // times_ in timeOrder_
  mutable std::int64_t gapMs_ = 0;
  mutable bool timeOrderValid_ = false;

  // Drag state.
  bool pressed_ = false;
  bool dragging_ = false;
  QPoint pressPos_;
  long long dragStart_ = 0;  // first row, or first time, of the view when the drag began

  // Layout, computed lazily for the current size, data and view.
  mutable bool layoutValid_ = false;
  mutable QSize layoutSize_;
  mutable int stickyLeft_ = 0;  // the plot's left margin may grow, not shrink, while the view moves
  mutable ChartLayout layout_;
  mutable std::vector<Sample> samples_;         // when the records in view fit the width
  mutable std::vector<ColumnSpan> columns_;     // per pixel column otherwise (always by time)
  mutable std::vector<char> joined_;            // the line comes from the previous column
  mutable std::vector<long long> columnBegin_;  // by time: first ordered position per column
};

}  // namespace orvilex
