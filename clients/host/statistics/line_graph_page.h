// The "Line Graph" page of the Statistics View (dialog 694): the graph
// control (CLineGraphCtrl, static 2033) draws every visible item over the
// time window, the value list (CItemValueList, 2031) lists their values,
// and the page sets the time scale, follows the present or scrolls the
// past, pauses and resumes the daemon's trace, and shows one point's time
// and value in a popup (CDataPointPopup). The arithmetic is
// LineGraphGeometry (line_graph.h).
#pragma once

#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "clients/host/statistics/line_graph.h"
#include "clients/host/statistics/settings_file.h"
#include "clients/host/statistics/statist_sheet.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace host {

class CLineGraphCtrl : public QWidget {
public:
  CLineGraphCtrl(StatTimeline &timeline, LineGraphGeometry &geometry, const QFont &font);
  // The layout from the font and the control's size, and the timeline's
  // sample slots; once.
  void Init();
  // The layout again for the control's size now; false before Init or
  // when nothing moved.
  bool Relayout();
  bool Ready() const { return ready_; }
  // The x of each pause mark the last paint drew.
  const std::vector<int> &PauseMarks() const { return pause_marks_; }
  int highlighted = 0;
  // Called after each paint: the items' screen figures are new then.
  std::function<void()> painted;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  // The items' lines and the pause marks; the marks' times go in the row
  // above the plot from x = row_free on.
  void DrawItems(QPainter &p, int row_free);
  StatTimeline &t_;
  LineGraphGeometry &g_;
  bool ready_ = false;
  std::vector<int> pause_marks_;
};

// The small captionless popup of a point: "Time: <time>" and "Data: <value>".
class CDataPointPopup : public QWidget {
public:
  CDataPointPopup(QWidget *parent, QPoint screen, std::string time, uint32_t value);
  QString TimeLine() const;
  QString DataLine() const;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  std::string time_;
  uint32_t value_;
};

// The items' values: the 15 columns of item_value_list.h.
class CItemValueList : public QTreeWidget {
public:
  explicit CItemValueList(StatItemList &items);
  void Refill();
  void RefreshValues();

private:
  StatItemList &items_;
};

class CSHistory : public CStatisticsPage {
public:
  explicit CSHistory(CStatistSheet &sheet);
  void OnSetActive() override;
  bool OnKillActive() override;
  void OnTimerTick() override;

  void OnApply();
  void OnPauseResume();
  void OnPast();
  void OnPresent();
  void OnScroll(LineGraphGeometry::ScrollCode code, int thumb);
  // Graph Options of the selected rows.
  void OnGraphOptions();
  // A click on the graph at x, y (graph coordinates).
  void OnGraphClick(QPoint at);

  CLineGraphCtrl *Graph() const { return graph_; }
  CDataPointPopup *Popup() const { return popup_.get(); }
  CItemValueList *Values() const { return values_; }
  const LineGraphGeometry &Geometry() const { return geometry_; }
  bool Present() const { return present_; }
  bool Running() const { return !sheet_.Model().tracePaused; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void UpdateScrollBars();
  // The graph control changed its size (the scroll bar came or went, the
  // sheet was resized): its layout and the sample slots at the scale, the
  // samples kept; the past window's samples again.
  void OnGraphResized();
  StatTimeline &Timeline();

  CStatistSheet &sheet_;
  LineGraphGeometry geometry_;
  CLineGraphCtrl *graph_;
  CItemValueList *values_;
  QScrollBar *scroll_;
  QLineEdit *scale_edit_;
  QRadioButton *past_, *present_button_;
  QPushButton *pause_, *options_;
  std::unique_ptr<CDataPointPopup> popup_;
  int scale_ = 5;
  bool present_ = true;
};

} // namespace host
