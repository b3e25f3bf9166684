// How kiv2cl's property sheets change pages: when another tab is chosen
// the shown page's leave routine runs first, and a refusal brings its tab
// back; otherwise the new page's enter routine runs. The Settings sheet and
// the Statistics View share it.
#pragma once

#include <QObject>
#include <functional>

class QTabWidget;

namespace host {

class SheetPageSwitch : public QObject {
public:
  // leave(index): the shown page's leave routine, false keeps it shown;
  // enter(index): the new page's enter routine. Lives as long as tabs.
  SheetPageSwitch(QTabWidget *tabs, std::function<bool(int)> leave, std::function<void(int)> enter);
  int Shown() const { return shown_; }
  // The shown page's leave routine (OK, or closing the sheet).
  bool LeaveShown() { return leave_(shown_); }

private:
  void OnTabChanged(int index);

  QTabWidget *tabs_;
  std::function<bool(int)> leave_;
  std::function<void(int)> enter_;
  int shown_ = 0;
  bool returning_ = false; // a refused leave brings the old tab back
};

} // namespace host
