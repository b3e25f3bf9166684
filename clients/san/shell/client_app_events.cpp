// The application object's event arrival: the listener thread names the
// sender and logs the event (with its alerts); what it changes in the client
// (the "Discovered" group, the server's last event, the wizard's drive-
// failure mark, the controller's activity and the batch's refresh) runs
// afterwards on the user-interface thread, which alone changes the groups
// and the records. A silence event, which the Global Status view makes up,
// takes both halves on the user-interface thread.
#include "clients/san/shell/client_app.h"

#include <QThread>
#include <arpa/inet.h>

#include "clients/common/events/event_source.h"
#include "clients/common/files/server_groups.h"
#include "clients/common/link/server_names.h"
#include "clients/san/client_messages.h"
#include "clients/san/events/event_arrival.h"
#include "clients/san/events/event_table.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/global_status.h"
#include "protocol/event_codes.h"
#include "protocol/record_io.h"

namespace san {
namespace {

// A code-28 event of an FSI controller whose detail word has all these
// bits carries the controller's own event code in its low 15 bits.
constexpr uint32_t kFsiEventBits = 0x98000;
constexpr uint32_t kFsiCodeMask = 0x7FFF;
// Drive failures that end a wizard on the same controller.
constexpr uint32_t kDriveFailedCode = 14;
constexpr uint32_t kDriveFailedToo = 134;
// Source formats 12-14 show the four detail bytes, the others the detail word.
constexpr uint32_t kFirstDetailBytesFormat = 12;
constexpr uint32_t kLastDetailBytesFormat = 14;

} // namespace

void CClientApp::OnControllerEvent(const sockaddr_in *sender, uint8_t *packet, size_t length) {
  TakeEvent(sender, packet, length, false);
}

void CClientApp::OnSilenceEvent(const sockaddr_in &peer, uint8_t *packet, size_t length) {
  TakeEvent(&peer, packet, length, true);
}

void CClientApp::TakeEvent(const sockaddr_in *sender, uint8_t *packet, size_t length, bool silence) {
  if (m_bClosing.load() || length < proto::kKivsEventInfoSize) return;
  // A resend of a packet already handled (its alerts outlasted the
  // forwarder's wait for the echo) is only echoed.
  if (recent_.Repeated(sender, packet)) return;
  proto::KivsEventInfo event;
  if (!proto::decode_fields(std::span<const uint8_t>(packet, proto::kKivsEventInfoSize), event)) return;
  if (FsiMode() && event.event_code == proto::VXLEV_PHYSDEV_REQSENSE &&
      (event.spec & kFsiEventBits) == kFsiEventBits) {
    event.event_code = event.spec & kFsiCodeMask;
    proto::put_u32le(packet + 20, event.event_code);
  }
  if (!sender) {
    ProcessEventRecord(kUnknownSenderAddress, "", event);
    return;
  }
  std::string dotted;
  const std::string server = ServerName(*sender, &dotted);
  if (CGlobalStatus::Exists() && event.event_code != proto::kKeepAliveCode) {
    const common::CEventDefinition &entry = FindEventDefinition(int32_t(event.event_code));
    const uint32_t format = entry.addressFormat;
    const uint32_t data = format >= kFirstDetailBytesFormat && format <= kLastDetailBytesFormat
                              ? proto::get_u32le(event.detail.data())
                              : event.spec;
    const std::string device =
        common::FormatEventSource(format, event.hdr.ctl, data, event.hdr.chn, event.hdr.tgt, event.hdr.lun);
    ProcessEventRecord(device, server, event, dotted);
  }
  const ArrivedEvent arrived{*sender, event, silence};
  if (QThread::currentThread() == thread()) {
    ApplyArrivedEvent(arrived);
    return;
  }
  // Runs when the user-interface thread comes to it; dropped with the
  // application object.
  QMetaObject::invokeMethod(this, [this, arrived] { ApplyArrivedEvent(arrived); }, Qt::QueuedConnection);
}

void CClientApp::ApplyArrivedEvent(const ArrivedEvent &arrived) {
  if (!arrived.silence) AddDiscoveredServer(arrived.peer);
  if (m_bClosing.load()) return;
  CGlobalStatus *view = m_pGlobalStatus;
  if (!view) return;
  const proto::KivsEventInfo &event = arrived.event;
  const int index = view->FindServerByAddress(arrived.peer.sin_addr.s_addr);
  const bool known = index != -1;
  const bool current_server = known && index == m_nServer;
  const bool current_controller = current_server && event.hdr.ctl == m_nController;
  // The silence event is no arrival: the server stays reported until an
  // event comes from it.
  if (known && !arrived.silence) view->NoteEventArrival(index, arrived.peer);
  if (event.event_code == proto::kKeepAliveCode) return;
  if ((event.event_code == kDriveFailedCode || event.event_code == kDriveFailedToo) && current_controller &&
      m_pWizard)
    m_bDriveFailedInWizard = 1;

  const common::CEventDefinition &entry = FindEventDefinition(int32_t(event.event_code));
  CControllerActivity *activity = nullptr;
  if (known) activity = &view->Server(index)->activity[event.hdr.ctl];
  ApplyViewAction(entry.viewAction, activity, m_nRefreshFlags);

  // The batch is complete with its last sequence number.
  if (event.seq_no < event.last_seq_no || m_nRefreshFlags == 0 || !known) return;
  plat::PostWindowMessage(view, WM_REPROBE_SERVER, event.event_code,
                          intptr_t(uint32_t(index) << 16 | event.hdr.ctl));
  if (m_pControllerWnd && current_controller && (m_nRefreshFlags & kRefreshController)) {
    if (auto *window = qobject_cast<QWidget *>(m_pControllerWnd.data())) window->update();
    if (m_pTargetView) plat::PostWindowMessage(m_pTargetView, WM_RELOAD_TARGET_VIEW);
  }
  m_nRefreshFlags = 0;
}

void CClientApp::AddDiscoveredServer(const sockaddr_in &peer) {
  // Stored and compared without the blank the dotted form ends with: the
  // groups list servers by bare address.
  common::AddDiscoveredAddress(settings.servers.groups, common::DottedWithBlank(peer.sin_addr.s_addr));
}

int CClientApp::AbortWizardOnDriveFailure() {
  if (m_bDriveFailedInWizard == 0) return 0;
  const std::string &wizard = brand_.wizard_name;
  ShowBox("A drive on the current controller has failed while in " + wizard + "\nExiting " + wizard,
          plat::BoxIcon::Information);
  if (m_pWizard) plat::PostWindowMessage(m_pWizard, plat::WM_CLOSE);
  m_bDriveFailedInWizard = 0;
  return 1;
}

} // namespace san
