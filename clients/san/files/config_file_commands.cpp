#include "clients/san/files/config_file_commands.h"

#include <cstdio>
#include <vector>

#include "clients/platform/bounded_read.h"
#include "clients/platform/replace_file.h"
#include "clients/san/files/config_file_reader.h"
#include "clients/san/files/config_file_writer.h"
#include "clients/san/files/config_report.h"
#include "clients/san/engine/device_kinds.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/files/old_config_open.h"
#include "clients/san/link/server_connection.h"

namespace san {

namespace {

constexpr char kWrongExtension[] = "Wrong file extension error";
constexpr char kCannotOpen[] = "Could not open this file";
constexpr char kCannotWrite[] = "Could not write this file";
constexpr char kIncompatibleFile[] = "Incompatible file error";
constexpr int kHotSpareKind = 2;
constexpr size_t kMaxConfigFileBytes = 1 << 20; // a file this large is none of ours

// Writes text over path with the mode of the file it replaces: 0, or the
// box that says why not (the file at path is then as it was).
const char *ReplaceWith(const std::string &path, const std::string &text) {
  const int error = plat::ReplaceFileContents(path, text, plat::ExistingFileMode(path, plat::kNewFileMode));
  if (error == 0) return nullptr;
  return plat::IsCreateError(error) ? kCannotOpen : kCannotWrite;
}
plat::BoxIcon IconOf(const char *failed) { return failed == kCannotWrite ? plat::BoxIcon::Error : plat::BoxIcon::None; }

// The path's extension is exactly "ucf".
bool IsConfigFilePath(const std::string &path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) && path.substr(dot + 1) == "ucf";
}

std::string Join(const std::vector<std::string> &items) {
  std::string text;
  for (const std::string &item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

} // namespace

ConfigurationFiles::ConfigurationFiles(CServerConnection &connection, ConfigEngine &engine)
    : c_(connection), engine_(engine) {}

void ConfigurationFiles::Box(const std::string &text, plat::BoxIcon icon) const {
  if (plat::Interaction *ui = c_.Context().interaction) {
    plat::BoxRequest box;
    box.text = text;
    box.icon = icon;
    ui->ShowBox(box);
  }
}

void ConfigurationFiles::CollectHotSpares() {
  // The device records keep states in the older interface's coding.
  SpareList spares;
  const DeviceRecordTable &records = engine_.ControllerDevices();
  for (size_t d = 0; d < records.size() && spares.count < spares.devices.size(); ++d)
    if (records[d].present && GetDeviceDisplayKind(records[d].state_code, false, c_.m_FirmwareNumber) == kHotSpareKind)
      spares.devices[spares.count++] = uint16_t(d);
  engine_.Spares() = spares;
}

void ConfigurationFiles::OnSaveConfiguration() {
  plat::Interaction *ui = c_.Context().interaction;
  if (!ui) return;
  plat::FileChoice choice;
  choice.save = true;
  choice.filter = kConfigFileFilter;
  choice.default_extension = kConfigFileExtension;
  if (const std::optional<std::string> path = ui->ChooseFile(choice)) SaveTo(*path);
}

void ConfigurationFiles::SaveTo(const std::string &path) {
  if (!IsConfigFilePath(path)) return Box(kWrongExtension);
  CollectHotSpares();
  const uint8_t controller = c_.Context().current_controller.load();
  const bool fsi = c_.m_NewInterface != 0;
  const std::string header = ConfigFileHeader(fsi, c_.Context().clock->WallSeconds());

  ConfigText hex;
  hex.Line(header);
  const HexSections sections = WriteConfigurationHex(c_, engine_, controller, hex);
  if (const char *failed = ReplaceWith(path, hex.Text())) return Box(failed, IconOf(failed));

  std::vector<std::string> missing;
  if (!sections.configuration) missing.push_back("the configuration");
  if (!sections.lun_map) missing.push_back("the LUN map");
  if (!sections.last) missing.push_back(fsi ? "the controller parameters" : "the essential configuration information");
  const bool restorable = sections.configuration && sections.lun_map && (sections.last || !fsi);
  // The file keeps group 0 alone.
  if (fsi && c_.m_GroupCount > 1) missing.push_back("the configuration groups past group 0");

  const std::string report_path = path.substr(0, path.size() - 3) + "txt";
  ConfigText report;
  report.Line(header);
  if (ConfigReportWriter(c_, engine_, report).Write(controller) != 0) missing.push_back("the end of the text report");
  if (const char *failed = ReplaceWith(report_path, report.Text())) return Box(failed, IconOf(failed));

  if (!missing.empty())
    Box("The configuration was saved without " + Join(missing) + "." +
            (restorable ? "" : "\nThe configuration file cannot be opened again."),
        plat::BoxIcon::Warning);
}

void ConfigurationFiles::OnOpenConfiguration() {
  plat::Interaction *ui = c_.Context().interaction;
  if (!ui) return;
  plat::FileChoice choice;
  choice.title = "Open Configuration";
  choice.filter = kConfigFileFilter;
  choice.default_extension = kConfigFileExtension;
  if (const std::optional<std::string> path = ui->ChooseFile(choice)) OpenFrom(*path);
}

void ConfigurationFiles::OpenFrom(const std::string &path) {
  ClientContext &context = c_.Context();
  config_file = context.opened_configuration_file = path;
  if (!IsConfigFilePath(path)) return Box(kWrongExtension);
  // The file is read whole, and only when it is small enough to be one.
  std::string text;
  if (plat::ReadFileWithin(path, kMaxConfigFileBytes, text) != 0) return Box(kCannotOpen);
  std::FILE *file = fmemopen(text.data(), text.size(), "rb");
  if (!file) return Box(kCannotOpen);
  engine_.Wizard().wizard_mode = kWizardOpenConfiguration;
  const uint8_t controller = context.current_controller.load();
  int result = ReadConfigurationFile(c_, engine_, controller, file);
  if (result == 1) {
    // The older text format, from where the reader left the file.
    OpenOlderConfiguration(c_, engine_, file);
    std::fclose(file);
    return;
  }
  std::fclose(file);
  // A file whose extents the controller's drives cannot hold is refused
  // before the user is asked anything.
  if (result == 0 && !FileFitsController(engine_, c_.m_NewInterface != 0)) result = -1;
  // A new-interface controller keeps its configuration in groups and the
  // file group 0 alone: the user hears it before agreeing to the clear.
  if (result == 0 && c_.m_NewInterface != 0) Box(kGroupZeroAloneNotice, plat::BoxIcon::Warning);
  if (result == 0 && context.confirm_data_destructive && context.confirm_data_destructive()) {
    if (context.interaction) context.interaction->BeginWaitCursor();
    ApplyConfigurationFile(c_, engine_, controller);
    c_.ScanSysDevs();
    if (context.interaction) context.interaction->EndWaitCursor();
  }
  context.busy = 0;
  if (context.refresh_controller_window) context.refresh_controller_window();
  if (result != 0) Box(kIncompatibleFile);
}

} // namespace san
