// The "Statistics View": a modeless sheet with the Settings, Line Graph,
// Pie Graph and Bar Graph pages (the last while flag 0x40 is set), no OK or
// Cancel. Timer 20 ticks its model (statistics_model.h): the fetch of new
// trace pages and the decode the shown graph needs. Command 32771 opens
// it; closing it, WM_CLOSE, a failed trace request and the controller
// view's going all end in one close path.
#pragma once

#include <QDialog>
#include <QFont>
#include <QTimer>
#include <QWidget>

#include "clients/host/statistics/statistics_model.h"
#include "clients/platform/window_messages.h"

class QTabWidget;

namespace host {

struct CClientApp;
class CSSettings;
class SheetPageSwitch;

// A page of the sheet: entering and leaving it, and F1 and the context
// menu on its controls with its help pairs (statistics_help.h).
class CStatisticsPage : public QWidget {
public:
  CStatisticsPage(const char *object_name, CClientApp &app, const uint32_t *help_pairs);
  virtual void OnSetActive() {}
  // False keeps the page shown.
  virtual bool OnKillActive() { return true; }
  // After each tick of timer 20 while the page is shown.
  virtual void OnTimerTick() {}
};

class CStatistSheet : public QDialog {
public:
  // Tab order.
  enum Page { kSettingsPage = 0, kLineGraphPage = 1, kPieGraphPage = 2, kBarGraphPage = 3 };

  CStatistSheet(CClientApp &app, QWidget *parent, int page = kSettingsPage);
  ~CStatistSheet() override;

  StatisticsModel &Model() { return model_; }
  CClientApp &App() const { return app_; }
  CSSettings *Settings() const { return settings_; }
  QTabWidget *Tabs() const { return tabs_; }
  // The "Bar Graph" page is in the sheet only for the live trace (flag 0x40).
  void ShowBarGraphPage(bool shown);
  // Puts page in the tab at index in place of the one there (deleted).
  void ReplacePage(int index, CStatisticsPage *page);

  // Sampling: the trace enabled and timer 20 at the sample period (x 10
  // ms). StartSampling returns StatisticsModel::StartTrace's result.
  int StartSampling();
  void StopSampling();
  // The Settings page's period p (hundredths of a second) applied: the
  // accumulation restarts; for the live trace, the trace started with it
  // (the history opened first), or the daemon's interval changed and timer
  // 20 restarted. False after the statistics box when the daemon refused.
  bool SetSamplePeriod(uint32_t p);
  bool Sampling() const { return timer_.isActive(); }
  const QTimer &Timer20() const { return timer_; }
  // One tick of timer 20; a failed request closes the sheet.
  void OnTimer();

  // The close path, once: sampling stopped, the history closed (the
  // temporary file deleted, a named one remembered among the recent
  // files), the sheet deleted later. The application's field clears when
  // the sheet goes.
  void DestroySheet();

  const QFont &LabelFont() const { return label_font_; }

protected:
  bool event(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void reject() override;

private:
  CStatisticsPage *PageAt(int index) const;

  CClientApp &app_;
  StatisticsModel model_;
  CSSettings *settings_ = nullptr;
  QTabWidget *tabs_;
  SheetPageSwitch *pages_;
  QTimer timer_;
  QFont label_font_;
  bool destroyed_ = false;
  plat::LiveWindow live_{this};
};

// The window makers the application object takes for command 32771 and
// the controller view's closer.
QWidget *OpenStatisticsSheet(CClientApp &app, QWidget *frame);
void DestroyStatisticsSheet(QWidget *sheet);

} // namespace host
