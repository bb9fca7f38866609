#pragma once
// The history chart inside Frame1: one field over all records of the current
// load, as bars or as a heavy line.
//
// The chart is painted by hand. It keeps its own copy of the charted column
// and reduces it to one entry per pixel column of the plot area, so painting
// costs the same at a hundred and at a million records; only DrawHistory
// (and a change of the plot's width) reads every record once. The arithmetic
// lives in chart_maths.h.

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

#include "ui/chart_maths.h"

class QPainter;

namespace orvilex {

class RecordStore;

// What the chart shows at its present size, computed when the size, the data
// or the view changes; painting and hit tests read it.
struct ChartLayout {
  QRect plot;               // the plot area, in widget coordinates
  long long first = 0;      // first row in view, 0-based
  long long count = 0;      // rows in view
  ValueAxis axis;           // the value axis of the rows in view
  int labelStep = 1;        // k: a tick every k rows
  int labelEvery = 1;       // rows between drawn labels (a multiple of k)
  bool labelsRotated = false;  // labels drawn upright because they would touch
  std::vector<int> labelledRows;  // record numbers that carry a label
  QStringList labels;       // their texts
};

class HistoryChart : public QWidget {
  Q_OBJECT

 public:
  explicit HistoryChart(QWidget* parent = nullptr);
  ~HistoryChart() override;

  // Charts `field` over records 1..store.Count(): bars when `bars`, a line
  // otherwise. The store must outlive the chart (it is read for the time
  // stamps of hover texts and labels).
  void DrawHistory(const RecordStore& store, int field, bool bars);

  // Keeps the category labels and the plot clear of a box of this size in
  // the chart's bottom right corner (the "B" check box lies over it).
  void SetCornerReserve(QSize size);

  int RowCount() const { return static_cast<int>(values_.size()); }
  bool Bars() const { return bars_; }
  int Field() const { return field_; }

  const ChartLayout& Layout() const;

  // Pixel of record n's data point (the top of its bar in bar mode);
  // (-1, -1) for a record that is not charted.
  QPoint PointOfRecord(int recordNumber) const;
  // The record under a widget position: the row whose category holds the
  // position's column; where one pixel column holds several rows, the one
  // whose value lies nearest to the position. 0 outside the plot area.
  int RecordAt(QPoint position) const;
  // The tool tip shown over a record: number, time stamp and value.
  QString HoverText(int recordNumber) const;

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
  void Invalidate();
  void EnsureLayout() const;
  void ComputeLayout() const;
  void ComputeAxis(int plotHeight) const;
  void ComputeLabels() const;
  int YOf(double value) const;
  int XOfRow(long long row) const;  // 0-based row in view -> widget x
  double ValueOfRow(long long row) const;  // 0-based row in view

  void PaintChart(QPainter& painter) const;
  void PaintValueAxis(QPainter& painter) const;
  void PaintBars(QPainter& painter) const;
  void PaintLine(QPainter& painter) const;
  void PaintCategoryLabels(QPainter& painter) const;

  const RecordStore* store_ = nullptr;
  int field_ = 0;
  bool bars_ = true;
  std::vector<double> values_;  // the charted column, row 1 at index 0
  int hoverRecord_ = 0;
  QSize cornerReserve_;

  // Layout, computed lazily for the current size, data and view.
  mutable bool layoutValid_ = false;
  mutable QSize layoutSize_;
  mutable ChartLayout layout_;
  mutable std::vector<ColumnSpan> columns_;  // per pixel column, when rows in view > plot width
};

}  // namespace orvilex
