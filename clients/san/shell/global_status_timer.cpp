// The Global Status view's timer (probe results, the held button, the
// blinking lights, silent servers) and the messages it takes.
#include <QEvent>
#include <cstdio>

#include "clients/san/shell/client_app.h"
#include "clients/san/client_messages.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/shell/status_popups.h"
#include "protocol/bytes.h"
#include "protocol/event_codes.h"
#include "protocol/kivs_event_info.h"
#include "protocol/record_io.h"

namespace san {
namespace {

// The program-wide tick counter of the silence check.
int g_silenceTicks = 0;

// The event made up for a server silent too long (517: the connection to
// it was lost). Its sequence and last sequence 0 end its batch.
constexpr uint32_t kLostConnectionCode = 517;

// Builds the text for a logical drive: server "alpha", controller 0 and drive 2 give "alpha
// [Controller-0]:", a blank line, then the event followed by "Logical Drive 2." A text longer than
// the buffer is cut at 511 characters.
std::string OutcomeText(const std::string &server, int controller, const char *event, const char *device,
                        int number) {
  char text[512];
  std::snprintf(text, sizeof text, "%s [%s-%d]:\n\n%s %s %d.", server.c_str(), "Controller", controller, event,
                device, number);
  return text;
}

} // namespace

void CGlobalStatus::OnTimer() {
  {
    // Held through the whole block because MergeProbeResults expects its caller to have the lock.
    // A std::mutex cannot be locked twice by one thread, so nothing called from here may take it
    // again.
    std::lock_guard<std::mutex> hold(ProbeResults().lock);
    if (!ProbeResults().records.empty()) {
      // Merging also drops the results, so this block rests until a probe thread delivers more.
      // The initial selection comes after it because it needs the merged states, and probes are
      // started last to take the places of those that ended.
      MergeProbeResults();
      SelectInitialServer();
      viewport()->update();
      StartProbeThreads();
    }
  }
  if (pressActive_) {
    if (pressCountdown_ == 0) {
      // Posted once for each press, with the server index or -1 as wparam; clearing pressActive_
      // stops the count until the next press.
      plat::PostWindowMessage(this, WM_STATUS_DEFERRED, uintptr_t(focusServer_ < 0 ? -1 : focusServer_ >> 16));
      pressActive_ = false;
    } else {
      --pressCountdown_;
    }
  }
  fastBlinkOn_ = !fastBlinkOn_;
  // The countdown runs 3, 2, 1, 0 and the light switches on the fourth tick. The slow blink
  // therefore changes once a second, the fast one every 250 ms.
  if (slowBlinkCountdown_-- == 0) {
    slowBlinkCountdown_ = 3;
    slowBlinkOn_ = !slowBlinkOn_;
  }
  if (servers_.empty()) return;
  RepaintLights();
  // The old value is compared, so the ticks that see 0 to 29 pass and the one that sees 30 runs
  // the check, about every 7.75 s. The count stands still while there are no servers.
  if (g_silenceTicks++ == kSilenceTicks) {
    g_silenceTicks = 0;
    CheckSilentServers();
  }
}

void CGlobalStatus::CheckSilentServers() {
  CClientApp &app = App();
  const int64_t now = app.Clock().WallSeconds();
  // The handler may post, never change the list; indexes stay valid.
  for (size_t i = 0; i < servers_.size(); ++i) {
    CServerStatus &s = *servers_[i];
    // A last event time of 0 means that there is nothing to watch. The limit itself still passes:
    // with a timeout of 60 and a last event at 1000, time 1060 is quiet enough and 1061 is
    // reported.
    if (s.lastEventTime == 0 || now - int64_t(s.lastEventTime) <= app.settings.server_timeout) continue;
    // Cleared before the report, so a silent server is reported once and not again until
    // NoteEventArrival sets a new time.
    s.lastEventTime = 0;
    proto::KivsEventInfo silence;
    silence.event_code = kLostConnectionCode;
    silence.time = uint32_t(now);
    auto packet = proto::encode_fields(silence);
    const sockaddr_in peer = s.lastEventPeer;
    // The made-up event is encoded like a received one and handed over with the peer kept from the
    // server's real events, which ties it to that server.
    app.OnSilenceEvent(peer, packet.data(), packet.size());
  }
}

// The type check makes the cast valid. Everything else must go on to the base class, which hands
// out the paint, mouse and key events.
bool CGlobalStatus::event(QEvent *event) {
  if (event->type() == plat::WindowMessageEvent::EventType()) {
    OnMessage(*static_cast<plat::WindowMessageEvent *>(event));
    return true;
  }
  return QAbstractScrollArea::event(event);
}

void CGlobalStatus::OnMessage(const plat::WindowMessageEvent &m) {
  CClientApp &app = App();
  switch (m.message()) {
  case WM_SHOW_ALARM_DIALOG: app.ShowAlarmDialog(this); break;
  case WM_REPROBE_SERVER: OnReprobe(m.wparam(), m.lparam()); break;
  case WM_CC_CANCELLED:
  case WM_CC_FAILED:
  case WM_CC_COMPLETED:
  case WM_CC_FAILED_WITH_ERRORS:
  case WM_REBUILD_FAILED:
  case WM_REBUILD_CANCELLED:
  case WM_REBUILD_COMPLETED:
  case WM_REBUILD_SOURCE_FAILED: OnOutcome(m.message(), m.wparam(), m.lparam()); break;
  case WM_BAD_DATA_BLOCKS: OnBadDataBlocks(m.wparam(), m.lparam()); break;
  default: break; // WM_STATUS_DEFERRED: nothing
  }
}

void CGlobalStatus::OnReprobe(uintptr_t, intptr_t lparam) {
  // The high word of lparam is the server index: 0x00030001 means server 3. The message was posted
  // earlier and the list may have shrunk since, hence the range check.
  const int index = int((uint32_t(lparam) >> 16) & 0xFFFF);
  if (index >= ServerCount()) return;
  // Probes on this thread, so the view does not respond until the probe returns. The controller
  // window is refreshed afterwards, and only when it shows this server.
  ProbeServerNow(index);
  CClientApp &app = App();
  if (index == app.m_nServer && app.m_pControllerWnd && app.refresh_controller_window) app.refresh_controller_window();
}

// lparam holds the server in its high word and the controller in its low word. wparam is the
// logical drive for a consistency check; for a rebuild it packs channel and target, so 0x0205 is
// channel 2, target 5.
void CGlobalStatus::OnOutcome(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  const std::string server = GetServerName(int((uint32_t(lparam) >> 16) & 0xFFFF));
  const int controller = int(uint32_t(lparam) & 0xFFFF);
  const int drive = int(wparam);
  const int channel = int((wparam >> 8) & 0xFF), target = int(wparam & 0xFF);
  char text[512];
  // The tail goes between the target number and the full stop, which lets one format serve the
  // plain outcomes and the one with a reason.
  auto rebuild = [&](const char *event, const char *tail) {
    std::snprintf(text, sizeof text, "%s [%s-%d]:\n\n%s %s:%d / %s:%d%s.", server.c_str(), "Controller", controller,
                  event, "Channel", channel, "Target", target, tail);
  };
  switch (message) {
  case WM_CC_CANCELLED:
    std::snprintf(text, sizeof text, "%s", OutcomeText(server, controller, "Consistency check was cancelled on",
                                                       "Logical Drive", drive).c_str());
    break;
  case WM_CC_FAILED:
    std::snprintf(text, sizeof text, "%s", OutcomeText(server, controller, "Consistency check has failed on",
                                                       "Logical Drive", drive).c_str());
    break;
  case WM_CC_COMPLETED:
    std::snprintf(text, sizeof text, "%s", OutcomeText(server, controller, "Consistency check has completed on",
                                                       "Logical Drive", drive).c_str());
    break;
  case WM_CC_FAILED_WITH_ERRORS:
    std::snprintf(text, sizeof text, "%s [%s-%d]:\n\n%s %s %d.  %s.", server.c_str(), "Controller", controller,
                  "Consistency check has failed due to errors on", "Logical Drive", drive, "See error table");
    break;
  case WM_REBUILD_FAILED: rebuild("Rebuild has failed on", ""); break;
  case WM_REBUILD_CANCELLED: rebuild("Rebuild was cancelled on", ""); break;
  case WM_REBUILD_COMPLETED: rebuild("Rebuild has completed on", ""); break;
  // OnMessage passes on eight messages, so what arrives here is WM_REBUILD_SOURCE_FAILED.
  default: rebuild("Rebuild has failed on", "  due to errors on source drive.  See error table"); break;
  }
  const bool check = message == WM_CC_CANCELLED || message == WM_CC_FAILED || message == WM_CC_COMPLETED ||
                     message == WM_CC_FAILED_WITH_ERRORS;
  // A reference to the member, so a dialog made below is kept there and reused for the next
  // outcome of its kind. QPointer turns null when the dialog is deleted, and the next outcome then
  // makes a new one.
  QPointer<CMessagePopupDlg> &popup = check ? checkPopup_ : rebuildPopup_;
  if (!popup) popup = new CMessagePopupDlg(this);
  popup->ShowMessage(text, check ? "Consistency Check Message" : "Rebuild Message");
}

void CGlobalStatus::OnBadDataBlocks(uintptr_t wparam, intptr_t lparam) {
  // One dialog gathers the entries of all reports for as long as it exists.
  if (!badDataDialog_) badDataDialog_ = new CBadDataBlockDlg(this);
  badDataDialog_->AddEntry(int(wparam), uint32_t(lparam));
}

// Null until the first outcome of the kind and again once its dialog is deleted; the same holds
// for the two accessors below.
CMessagePopupDlg *CGlobalStatus::RebuildPopup() const { return rebuildPopup_; }
CMessagePopupDlg *CGlobalStatus::CheckPopup() const { return checkPopup_; }
CBadDataBlockDlg *CGlobalStatus::BadDataDialog() const { return badDataDialog_; }

} // namespace san
