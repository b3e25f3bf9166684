// The Global Status view's window: creation, timer 11 and the messages
// event arrival posts to it.
#include "clients/host/shell/global_status_wnd.h"

#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QScrollBar>

#include "clients/common/shell/context_help.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/bitmaps.h"
#include "clients/host/engine/client_messages.h"
#include "clients/host/shell/notice_dialogs.h"
#include "clients/host/shell/server_list.h"
#include "clients/host/shell/view_seams.h"

namespace host {

// Three phases advance on each call. fast_on flips at once, slow_on flips when countdown has run
// from 3 to zero, so on every third call, and silence_tick reaches 31 on every 31st. With the
// window's 250 ms timer that makes 750 ms between slow flips and 7.75 s between silence checks.
bool StatusTicker::Tick() {
  fast_on = !fast_on;
  if (--countdown == 0) {
    slow_on = !slow_on;
    countdown = 3;
  }
  if (++silence_tick < 31) return false;
  silence_tick = 0;
  return true;
}

CGlobalStatusWnd::CGlobalStatusWnd(CClientApp &app, ServerStatusList &list, QWidget *parent)
    : QAbstractScrollArea(parent), app_(app), list_(list), beeper_(std::make_unique<AlarmBeepTicker>()) {
  setObjectName("CGlobalStatus");
  setWindowTitle("Global Status View");
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(200, 140);
  common::SetHelpContext(this, kGlobalStatusHelpId);
  name_font_.setPixelSize(13);
  mark_font_.setPixelSize(20);
  mark_font_.setWeight(QFont::ExtraBold);
  header_ = HostBitmap(kTileHeaderBitmap);
  picture_ = HostBitmap(kServerPictureBitmap);
  list_.window = this;
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

CGlobalStatusWnd::~CGlobalStatusWnd() {
  timer_.stop();
  // Another window may have registered itself with the list since, so the pointer is cleared only
  // while it still names this one.
  if (list_.window == this) list_.window = nullptr;
}

void CGlobalStatusWnd::SetBeep(std::function<void()> beep) {
  beeper_ = std::make_unique<AlarmBeepTicker>(TheAlarm(), std::move(beep));
}

// The timer starts last, so the first tick finds the group loaded and the grid laid out.
void CGlobalStatusWnd::Create() {
  list_.LoadServerGroup();
  Layout();
  timer_.start(kTimerMs);
}

void CGlobalStatusWnd::OnTimer() {
  if (list_.OnProbeTick()) viewport()->repaint();
  beeper_->Tick();
  // The phases advance before RepaintBars, so the bars are drawn in this tick's phase; the silence
  // check waits until after the repaint.
  const bool check_silence = ticker_.Tick();
  RepaintBars();
  if (check_silence) list_.CheckSilence(app_.m_Clock ? app_.m_Clock->WallSeconds() : plat::DefaultClock().WallSeconds());
}

bool CGlobalStatusWnd::event(QEvent *event) {
  if (event->type() != plat::WindowMessageEvent::EventType()) return QAbstractScrollArea::event(event);
  const auto &message = *static_cast<plat::WindowMessageEvent *>(event);
  switch (message.message()) {
  case WM_SHOW_ALARM_DIALOG: ShowAlarmDialog(alarm_dialog_, this); break;
  case WM_REPROBE_SERVER: OnReprobe(message.lparam()); break;
  default: OnNotice(message.message(), message.wparam(), message.lparam()); break;
  }
  // Messages that OnNotice finds no entry for count as handled too and do not reach the base
  // class.
  return true;
}

void CGlobalStatusWnd::OnReprobe(intptr_t lparam) {
  // The server index sits in bits 16 to 31: 0x00020005 gives 2. Narrowing to uint32_t before the
  // shift drops the sign extension of a 64-bit lparam, which would otherwise turn into a huge
  // index.
  const size_t server = size_t(uint32_t(lparam) >> 16);
  if (server >= list_.GetServerCount()) return;
  list_.Probe(server);
  viewport()->update();
  ControllerViewApi *view = app_.ControllerView();
  if (int(server) == app_.m_CurrentServer && app_.m_ControllerViewWnd && view && !app_.m_ControllerLoadFailed)
    view->RefreshAll();
}

void CGlobalStatusWnd::OnNotice(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  const NoticeKind *notice = FindNotice(message);
  if (!notice) return;
  // An index past the list (0xFFFF: not listed) gives an empty name.
  const std::string name = list_.GetServerName(size_t(uint32_t(lparam) >> 16));
  switch (notice->window) {
  case NoticeKind::kConsistencyCheck:
    ShowConsistencyCheckMessage(FormatLogicalDriveNotice(name, lparam, wparam, notice->text_id, notice->extra_id));
    break;
  case NoticeKind::kRebuild:
    ShowRebuildMessage(FormatDeviceNotice(name, lparam, wparam, notice->text_id, notice->extra_id));
    break;
  case NoticeKind::kBadDataBlocks:
    // The QPointer turns null once the dialog is deleted, so the next notice creates a new one;
    // until then the rows gather in the same dialog.
    if (!bad_blocks_) bad_blocks_ = new CBadDataBlockDlg(this);
    bad_blocks_->AddRow(name, wparam, lparam);
    break;
  }
}

void CGlobalStatusWnd::ShowConsistencyCheckMessage(const std::string &text) {
  if (!check_) check_ = new CMessageDlg(this);
  check_->ShowMessage(text, "Consistency Check Message");
}

void CGlobalStatusWnd::ShowRebuildMessage(const std::string &text) {
  if (!rebuild_) rebuild_ = new CMessageDlg(this);
  rebuild_->ShowMessage(text, "Rebuild Message");
}

void CGlobalStatusWnd::closeEvent(QCloseEvent *event) {
  // The system menu's Close only hides the view; it lives as long as the frame.
  event->ignore();
  // Inside the MDI area the surrounding subwindow has to be hidden, since hiding the view alone
  // would leave an empty frame.
  if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) sub->hide();
  else hide();
}

} // namespace host
