// The controller view's model: what it owns, and the small answers about
// its controller.
#include "clients/host/card/card_view_model.h"

#include "clients/common/engine/controller_activity.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/config_engine.h"
#include "clients/host/engine/config_topology.h"
#include "clients/host/engine/config_transport.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/engine/wizard_record.h"

namespace host {

namespace {

// Indexed by display kind, so the order is fixed: 11 is "CDROM", 19 is "Others". Several names
// occur twice ("Online" at 0 and 13, "Critical" at 9 and 14, "Offline" at 3 and 15), so a name
// cannot be turned back into a kind.
constexpr const char *kDisplayKindNames[] = {
    "Online",   "Unconfigured", "Hot Spare", "Offline", "Adding Capacity", "Rebuilding",
    "In Rebuild", "Unavailable", "Rebuild Failed", "Critical", "Unknown", "CDROM",
    "Tape",     "Online",       "Critical",  "Offline", "Host", "Array Controller (RAID)",
    "Enclosure", "Others"};

} // namespace

const char *DeviceDisplayKindName(int kind) {
  // A kind outside 0-19 gives an empty string, not null, so the result can be used as text without
  // a check.
  if (kind < 0 || size_t(kind) >= std::size(kDisplayKindNames)) return "";
  return kDisplayKindNames[kind];
}

// Members are built in the header's declaration order: data comes before the engine that takes it,
// and engine_ before the transport that takes *engine_. Destruction runs the other way, so the
// editors go before the engine they were given. Reordering the declarations would break this.
CardViewModel::CardViewModel(CClientApp &app, CServerConnection &link, CControllerComboBox *combo)
    : app_(app), link_(link), combo_(combo), engine_(std::make_unique<ConfigEngine>(link, data)),
      transport_(std::make_unique<ConnectionConfigTransport>(link, *engine_, TheWizard())) {
  engine_->SetNewConfigTransport(transport_.get());
  engine_->SetSettings(EngineSettings{app.m_Settings.mix_size_disk, app.m_Settings.scan_before_config,
                                      app.m_Settings.system_drive_span});
  const EditorSurroundings surroundings{&link,
                                        engine_.get(),
                                        &data,
                                        &TheWizard(),
                                        &app,
                                        app.m_Settings.system_drive_span,
                                        app.m_Settings.add_default_hot_spare};
  for (auto &editor : editors_) editor = std::make_unique<CConfigEditor>(surroundings);
  // The pointer is to the vector itself, so it survives entries_ growing or being refilled.
  // Copying the model is deleted, which keeps it from pointing into another instance.
  data.controllers = &entries_;
}

// Defined here because the unique_ptr members need complete types to delete, and the header only
// forward-declares them.
CardViewModel::~CardViewModel() = default;

uint8_t CardViewModel::GetCurrentControllerType() const {
  // Without a valid entry the type is 0, whose bit 0x80 is clear, so IsArrayController() answers
  // true until a controller is selected.
  if (data.controller_index < 0 || size_t(data.controller_index) >= entries_.size()) return 0;
  return entries_[size_t(data.controller_index)].type_code;
}

uint8_t CardViewModel::ControllerNumber() const {
  // Without a valid entry the application's current controller stands in, so requests still carry
  // a controller number.
  if (data.controller_index < 0 || size_t(data.controller_index) >= entries_.size())
    return app_.m_CurrentController;
  return entries_[size_t(data.controller_index)].controller;
}

std::string CardViewModel::ServerName() const {
  return app_.m_GlobalStatus ? app_.m_GlobalStatus->GetServerName(size_t(data.server_index)) : std::string();
}

void CardViewModel::ShowServerConnectionBox() const {
  app_.ShowBox("Server: " + ServerName() +
                   "\n\nError while connecting the server.\nPlease check the server connection and restart the "
                   "command.",
               plat::BoxIcon::Error);
}

void CardViewModel::ReportConnectError() const { ShowServerConnectionBox(); }

common::CControllerActivity CardViewModel::Activity() const {
  return app_.m_GlobalStatus ? app_.m_GlobalStatus->GetControllerActivity(data.server_index, ControllerNumber())
                             : common::CControllerActivity::Zero();
}

void CardViewModel::UpdateActivity(const std::function<void(common::CControllerActivity &)> &change) const {
  CGlobalStatus *status = app_.m_GlobalStatus;
  // A negative index must stop here: the size_t cast below would turn it into a huge one.
  if (!status || data.server_index < 0) return;
  status->UpdateControllerActivity(data.server_index, status->GetServerAddress(size_t(data.server_index)),
                                   ControllerNumber(), change);
}

void CardViewModel::UpdateEnclosureFlag() {
  CClientApp::WindowMakers::EnclosureSummary summary;
  // The order of the tests matters: the report is read only over the new interface and with its
  // hook set, and the summary counts only after a successful read.
  data.enclosure_flag = link_.m_NewInterface && app_.m_WindowMakers.read_enclosure_report &&
                                app_.m_WindowMakers.read_enclosure_report(summary) && summary.has_enclosures
                            ? 1
                            : 0;
}

} // namespace host
