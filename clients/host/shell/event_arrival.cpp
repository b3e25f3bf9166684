// The arrival of one controller event in kiv2cl: the sender's name and its
// "Discovered" entry, the row and log line, the alerts, the activity
// entries and the messages that make the views catch up.
#include <algorithm>

#include "clients/common/events/event_source.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/files/event_definitions.h"
#include "clients/host/events/event_log_line.h"
#include "clients/host/shell/list_output_frame.h"
#include "clients/host/engine/client_messages.h"
#include "clients/host/events/sense_texts.h"
#include "clients/host/shell/view_actions.h"
#include "clients/platform/window_messages.h"
#include "protocol/event_codes.h"

namespace host {
namespace {

// Text 3015: the device address of an event whose sender is not known.
constexpr const char *kUnknownSenderText = "One Adapter failed, but can't find which one. No action.";
constexpr const char *kUnknownSenseText = "Unknown additional sense code";
constexpr uint16_t kParityErrorSense = 0x4700; // SCSI parity error: logged as a warning
constexpr size_t kDescriptionMax = 256;

} // namespace

std::string CClientApp::FormatCurrentTime() const {
  plat::Clock &clock = m_Clock ? *m_Clock : plat::DefaultClock();
  return FormatAsciiTime(clock.WallSeconds());
}

void CClientApp::RegisterDiscoveredServer(const sockaddr_in &sender) {
  const std::string text = common::DottedWithBlank(sender.sin_addr.s_addr);
  std::lock_guard<std::mutex> hold(m_ServerGroupLock);
  common::AddDiscoveredHost(m_ServerGroups.groups, text);
}

void CClientApp::OnControllerEvent(const sockaddr_in *sender, uint8_t *packet, size_t length) {
  if (length < proto::kKivsEventInfoSize) return;
  // A resend of a packet already handled (its alerts outlasted the
  // forwarder's wait for the echo) is only echoed.
  if (m_RecentEvents.Repeated(sender, packet)) return;
  proto::KivsEventInfo event;
  if (!proto::decode_fields(std::span<const uint8_t>(packet, proto::kKivsEventInfoSize), event)) return;

  if (sender) RegisterDiscoveredServer(*sender);
  if (m_Closing) return;
  if (!sender) {
    ProcessEventRecord(kUnknownSenderText, "", event);
    return;
  }
  const std::string server = common::NameOfSender(*sender, m_ServerNames, m_PlatformFlag != 0);
  CGlobalStatus *status = m_GlobalStatus;
  if (!status) return; // before start-up has made the view
  const int index = status->FindServerByAddress(sender->sin_addr.s_addr);
  // The view's own silence report does not count as a sign of life.
  if (index >= 0 && event.event_code != proto::VXLEV_SYSTEM_DEAD) status->NoteServerEvent(index, *sender);
  if (event.event_code == proto::kKeepAliveCode) return;

  const uint8_t controller = event.hdr.ctl;
  if ((event.event_code == proto::VXLEV_PHYSDEV_GONE || event.event_code == proto::VXLEV_SYSDEV_OFFLINE) &&
      index == m_CurrentServer && m_WizardOpen && controller == m_CurrentController)
    m_DriveFailedInWizard = 1;

  const common::CEventDefinition definition = FindEventDefinition(int32_t(event.event_code));
  const std::string source =
      common::FormatEventSource(CatalogueEntryOfSlot(definition.slotIndex).addressFormat, controller, event.spec,
                                event.hdr.chn, event.hdr.tgt, event.hdr.lun);
  ProcessEventRecord(source, server, event);

  if (!IsExternalControllerType(event.detail[1])) ApplyViewAction(*this, definition.viewAction, index, sender->sin_addr.s_addr, event);
  QObject *controller_view = m_ControllerView.window;
  if (controller_view) plat::PostWindowMessage(controller_view, WM_ERROR_TABLE_NVRAM_LOG);

  // The last event of the forwarder's batch asks for the re-probe.
  const int pending = m_PendingRefresh;
  if (event.seq_no >= event.last_seq_no && !m_Closing && pending != 0 && index != -1 && !m_CaptureRunning) {
    plat::PostWindowMessage(status->MessageTarget(), WM_REPROBE_SERVER, event.event_code,
                            intptr_t(uint32_t(index) << 16 | controller));
    if (controller_view && plat::IsLiveWindow(controller_view) && controller == m_CurrentController &&
        index == m_CurrentServer && (pending & 2))
      plat::PostWindowMessage(controller_view, WM_INVALIDATE_VIEW);
    m_PendingRefresh = 0;
  }
}

void CClientApp::ProcessEventRecord(const std::string &source, const std::string &server_name,
                                    const proto::KivsEventInfo &event) {
  const common::CEventDefinition definition = FindEventDefinition(int32_t(event.event_code));
  std::string description = definition.description;
  std::string severity = definition.severityName;
  uint32_t priority = definition.priority;
  if (definition.code == int32_t(proto::VXLEV_PHYSDEV_REQSENSE)) {
    const uint16_t key = uint16_t(event.spec & 0xFFFF);
    const int index = GetSenseTextIndex(key);
    description = index == 0 ? kUnknownSenseText : SenseText(index);
    if (key == kParityErrorSense) severity = "Warning", priority = 3;
  }
  description.resize(std::min(description.size(), kDescriptionMax));
  const char letter = severity.empty() ? 'C' : severity[0];

  LogViewEvent row;
  row.priority = priority;
  row.severity_letter = letter;
  row.user_event_id = definition.userEventId;
  row.source = server_name;
  row.device_address = source;
  row.description = description;
  row.code = int32_t(event.event_code);
  row.sequence = event.seq_no;
  row.source_time = FormatAsciiTime(event.time);
  row.controller_type = event.detail[1];
  AppendEventToLogView(row);
  DispatchAlerts(definition.effectiveAlarms, definition.userEventId, letter, server_name, source, description);
}

void CClientApp::AppendEventToLogView(const LogViewEvent &event) {
  if (m_Closing) return;
  std::lock_guard<std::mutex> hold(m_LogViewerLock);
  if (m_LogViewer) m_LogViewer->AddEvent(event);
}

} // namespace host
