#pragma once
// The history chart inside Frame1: one field over all records of the current
// load, as bars or as a heavy line.
//
// The chart is painted by hand. It keeps its own copy of the charted column
// and reduces it to one entry per pixel column of the plot area, so painting
// costs the same at a hundred and at a million records; only DrawHistory
// (and a change of the plot's width) reads every record once.

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

namespace orvilex {
class RecordStore;
}

// Category label of a record: for a time stamp whose first "UTC" starts at
// (1-based) position 14 or later, the 5 characters 13 places before it (hh:mm
// for "... hh:mm:ss.fff UTC"); for any other record its number.
QString RowLabel(const std::string& timestamp, int recordNumber);

// Every how many rows a category label and a tick are drawn: rowCount / 40
// rounded to the nearest integer, a tie to the even one, above 40 rows;
// 1 (spacing chosen automatically) at 40 rows or fewer.
int LabelStepFor(int rowCount);

class HistoryChart : public QWidget {
  Q_OBJECT

 public:
  explicit HistoryChart(QWidget* parent = nullptr);
  ~HistoryChart() override;

  // Charts `field` over records 1..store.Count(): bars when `bars`, a line
  // otherwise. The store must outlive the chart (it is read for the time
  // stamps of hover texts and labels).
  void DrawHistory(const orvilex::RecordStore& store, int field, bool bars);

  // Keeps the category labels and the plot clear of a box of this size in
  // the chart's bottom right corner (the "B" check box lies over it).
  void SetCornerReserve(QSize size);

  int RowCount() const { return static_cast<int>(values_.size()); }
  bool Bars() const { return bars_; }
  int Field() const { return field_; }
  int LabelStep() const { return LabelStepFor(RowCount()); }
  // Category label of row `row` (1-based); empty outside 1..RowCount().
  QString RowLabelAt(int row) const;

  // The plot area inside the widget, in widget coordinates.
  QRect PlotRect() const;
  // Pixel of record n's data point (the top of its bar in bar mode);
  // (-1, -1) for a record that is not charted.
  QPoint PointOfRecord(int recordNumber) const;
  // The record under a widget position: the row whose category holds the
  // position's column; where one pixel column holds several rows, the one
  // whose value lies nearest to the position. 0 outside the plot area.
  int RecordAt(QPoint position) const;
  // The tool tip shown over a record: number, time stamp and value.
  QString HoverText(int recordNumber) const;

  // Rows that carry a category label in the current layout (1-based) and
  // whether those labels are drawn turned upright because they would touch.
  std::vector<int> LabelledRows() const;
  bool LabelsRotated() const;

  // The value axis's round-number ticks, bottom to top, and their texts.
  std::vector<double> ValueTicks() const;
  QStringList ValueTickTexts() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // The user clicked the data point of a record (1-based).
  void RecordClicked(int recordNumber);

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // Min, max, first and last value of the rows that fall on one pixel column.
  struct ColumnSpan {
    double min, max, first, last;
    bool filled;
  };
  // The value axis: its ends and the round-number ticks between them.
  struct ValueAxis {
    long double low = 0, high = 1;
    std::vector<long double> ticks;
    QStringList tickTexts;
  };

  void Invalidate();
  void EnsureLayout() const;
  void ComputeValueAxis(int plotHeight) const;
  void ComputeColumns() const;
  int YOf(double value) const;
  int ColumnOfIndex(long long index) const;   // 0-based row -> plot column
  long long FirstIndexOfColumn(long long column) const;
  QString LabelText(int row) const;

  const orvilex::RecordStore* store_ = nullptr;
  int field_ = 0;
  bool bars_ = true;
  std::vector<double> values_;  // the charted column, row 1 at index 0
  double dataMin_ = 0, dataMax_ = 0;
  bool hasData_ = false;        // at least one finite value
  std::vector<QString> stepLabels_;  // labels of rows 1, 1+k, 1+2k, ... taken at DrawHistory
  int hoverRecord_ = 0;
  QSize cornerReserve_;

  // Layout, computed lazily for the current size and data.
  mutable bool layoutValid_ = false;
  mutable QSize layoutSize_;
  mutable QRect plot_;
  mutable ValueAxis axis_;
  mutable int labelEvery_ = 1;     // rows between drawn labels
  mutable bool labelsRotated_ = false;
  mutable std::vector<ColumnSpan> columns_;  // only when rows > plot width
  mutable int columnsWidth_ = -1;
};
