// CGlobalStatusWnd: the "Global Status View" MDI child. It draws each
// server of the shown group (ServerStatusList) as a tile: header with the
// name, server picture, one box per controller family, the state bar and
// mark, the operating system. Its 250 ms timer merges probe results,
// blinks the bars, beeps while the alarm is on and reports silent servers;
// clicks and arrow keys select servers, and it takes the re-probe, alarm
// and controller-operation messages event arrival posts. Closing it only
// hides it.
//
// The rest of the client reaches the view's data through CGlobalStatus
// (the list); the window only draws and takes input.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "clients/common/shell/status_grid.h"
#include "clients/host/shell/alarm_sound.h"
#include "clients/host/shell/notice_dialogs.h"
#include "clients/platform/window_messages.h"

namespace host {

struct CClientApp;
class ServerStatusList;

// The view's help context.
inline constexpr uint32_t kGlobalStatusHelpId = 131715;

// The timer's phases: the fast bar (offline) flips on every tick, the slow
// one (connecting) once in four; every 31st tick checks for silence.
struct StatusTicker {
  bool fast_on = true;
  bool slow_on = true;
  int countdown = 3;
  int silence_tick = 0;
  // Tick: one timer tick; true when this tick checks for silence.
  bool Tick();
};

// The state colours (RGB) by server state: online, connecting, offline.
inline constexpr uint32_t kStateColours[3] = {0x00FF00, 0xFFFF00, 0xFF0000};

class CGlobalStatusWnd : public QAbstractScrollArea {
public:
  static constexpr int kTimerMs = 250;
  static constexpr int kLampHeight = 12;

  CGlobalStatusWnd(CClientApp &app, ServerStatusList &list, QWidget *parent = nullptr);
  ~CGlobalStatusWnd() override;

  // Create (WM_CREATE): loads the current group (the first probe pass),
  // lays the grid out and starts the timer.
  void Create();
  // OnTimer: one tick of timer 11.
  void OnTimer();
  // HitTest: the tile code of the header, picture or drawn family box at
  // a viewport point, else -1.
  int32_t HitTest(QPoint viewport_point) const;
  // The bar colour of a state now (white in a blink's off phase).
  uint32_t BarColour(int state) const;

  const common::StatusGrid &Grid() const { return grid_; }
  const StatusTicker &Ticker() const { return ticker_; }
  CMessageDlg *RebuildMessage() const { return rebuild_; }
  CMessageDlg *CheckMessage() const { return check_; }
  CBadDataBlockDlg *BadDataBlocks() const { return bad_blocks_; }

  // The notices (0x408-0x40F, 0x414) by their message.
  void OnNotice(uint32_t message, uintptr_t wparam, intptr_t lparam);
  void ShowConsistencyCheckMessage(const std::string &text);
  void ShowRebuildMessage(const std::string &text);

  // The beep of the alarm (the sound's beep when none); tests count it.
  void SetBeep(std::function<void()> beep);

  // The size the view opens at: three tile columns and two rows beside the
  // vertical scroll bar.
  QSize sizeHint() const override;

protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void Layout();
  QPoint ScrollOffset() const;
  void DrawTile(class QPainter &p, size_t index, QPoint origin) const;
  void RepaintBars();
  void OnReprobe(intptr_t lparam);
  bool MouseActs() const;
  int FamilyBoxes(size_t index) const;

  CClientApp &app_;
  ServerStatusList &list_;
  common::StatusGrid grid_;
  StatusTicker ticker_;
  std::unique_ptr<AlarmBeepTicker> beeper_;
  QPointer<CResetAlarmSoundDlg> alarm_dialog_;
  QTimer timer_;
  QFont name_font_;
  QFont mark_font_;
  QImage header_;
  QImage picture_;
  bool double_click_consumed_ = false;
  QPointer<CMessageDlg> rebuild_;
  QPointer<CMessageDlg> check_;
  QPointer<CBadDataBlockDlg> bad_blocks_;
  plat::LiveWindow live_{this};
};

} // namespace host
