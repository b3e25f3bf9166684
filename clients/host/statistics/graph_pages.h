// The Bar Graph page (dialog 2356) and the Pie Graph page (dialog 2357) of
// the Statistics View, and the controls they share: the value list
// (CStatValueList, control 2031), the bar list box (CBarListBox, 694) and
// the pie (CPieControl over static 714, drawn with Qt Charts). The bars
// follow the live trace on every tick of timer 20; the pie averages the
// whole history file when it is shown and on Refresh Display.
#pragma once

#include <QListWidget>
#include <QTreeWidget>
#include <vector>

#include "clients/host/statistics/graph_values.h"
#include "clients/host/statistics/statist_sheet.h"

class QPushButton;
class QChartView;
class QPieSeries;

namespace host {

// One row per item: "No.", "Device", "Operation", "Color", "Value", then
// "%Value" (the pie's) or "Scale" and "Max." (the bars').
class CStatValueList : public QTreeWidget {
public:
  CStatValueList(StatItemList &items, bool percent);
  // One row per item, the texts of their current values.
  void Refill();
  void RefreshValues();
  // The selected rows in order.
  std::vector<int> SelectedRows() const;

private:
  StatItemList &items_;
  bool percent_;
};

// One row per item: its number, a grey bar of its highest value and a bar
// of its latest value in its colour, both against its scale, in a 3-D frame.
class CBarListBox : public QListWidget {
public:
  explicit CBarListBox(StatItemList &items);
  void Refill();

private:
  StatItemList &items_;
};

class CBarChart : public CStatisticsPage {
public:
  explicit CBarChart(CStatistSheet &sheet);
  void OnSetActive() override;
  bool OnKillActive() override;
  void OnTimerTick() override;
  void OnResetMax();
  CStatValueList *Values() const { return values_; }
  CBarListBox *Bars() const { return bars_; }

private:
  CStatistSheet &sheet_;
  CStatValueList *values_;
  CBarListBox *bars_;
};

class CPieChart : public CStatisticsPage {
public:
  CPieChart(CStatistSheet &sheet, CClientApp &app);
  void OnSetActive() override;
  bool OnKillActive() override;
  // Averages of the selected items over the whole history and their shares.
  void OnRefreshDisplay();
  CStatValueList *Values() const { return values_; }
  QPieSeries *Pie() const { return pie_; }
  const std::vector<int> &Selection() const { return selection_; }

private:
  void OnSelectionChanged();
  void DrawPie();

  CStatistSheet &sheet_;
  CClientApp &app_;
  CStatValueList *values_;
  QPushButton *refresh_;
  QChartView *chart_;
  QPieSeries *pie_;
  std::vector<int> selection_;
  uint64_t total_ = 0;
};

} // namespace host
