#include "clients/san/files/config_file_commands.h"

#include <cstdio>
#include <vector>

#include "clients/common/files/kept_configuration.h"
#include "clients/platform/bounded_read.h"
#include "clients/platform/replace_file.h"
#include "clients/san/files/config_file_reader.h"
#include "clients/san/files/config_file_writer.h"
#include "clients/san/files/config_report.h"
#include "clients/san/engine/device_kinds.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/files/old_config_open.h"
#include "clients/san/files/settings_file.h"
#include "clients/san/link/config_stream.h"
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

// The rows of a report section: the lines after its dash line up to the
// next empty line.
size_t SectionRows(const std::string &report, const std::string &title, const std::string &row_has = {}) {
  const size_t at = report.find("\r\n" + title + "\r\n");
  if (at == std::string::npos) return 0;
  size_t line = report.find("\r\n---", at + 2);
  if (line == std::string::npos) return 0;
  line = report.find("\r\n", line + 2);
  size_t rows = 0;
  while (line != std::string::npos && line + 2 < report.size()) {
    const size_t end = report.find("\r\n", line + 2);
    const std::string text = report.substr(line + 2, end == std::string::npos ? std::string::npos : end - line - 2);
    if (text.empty()) break;
    if (row_has.empty() || text.find(row_has) != std::string::npos) ++rows;
    line = end;
  }
  return rows;
}

// The report saved beside a new-interface file lists logical drives or
// hot spares the file's group 0 lacks: the controller held further groups
// when it was saved. A missing or unreadable report tells nothing.
bool ReportListsMore(const std::string &path, const ConfigFileBuffers &file) {
  std::string report;
  if (plat::ReadFileWithin(path.substr(0, path.size() - 3) + "txt", kMaxConfigFileBytes, report) != 0) return false;
  size_t drives = 0, spares = 0;
  const stream::Walk walk =
      stream::ReadAll(std::span<const uint8_t>(file.FileConfigData.data(), file.FileConfigLength));
  for (const stream::Record &r : walk.records) {
    if (r.IsDevice()) spares += r.state == stream::kHotSpareState;
    else drives += r.id <= stream::kMaxDriveId;
  }
  return SectionRows(report, "Logical Devices:") > drives ||
         SectionRows(report, "Physical Devices:", " HotSpare ") > spares;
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
  // A file Open could not apply is no copy of the controller: a section
  // it needs that could not be read refuses the save, and the files at
  // the path stay as they were.
  if (!sections.Restorable(fsi)) {
    std::vector<std::string> unread;
    if (!sections.configuration) unread.push_back("configuration");
    if (!sections.lun_map) unread.push_back("LUN map");
    if (!sections.last) unread.push_back("controller parameters");
    return Box("The controller's " + Join(unread) + " could not be read, so no configuration file was saved.",
               plat::BoxIcon::Warning);
  }
  if (const char *failed = ReplaceWith(path, hex.Text())) return Box(failed, IconOf(failed));

  std::vector<std::string> missing;
  if (!sections.last) missing.push_back("the essential configuration information");
  // The file keeps group 0 alone.
  if (fsi && c_.m_GroupCount > 1) missing.push_back("the configuration groups past group 0");

  const std::string report_path = path.substr(0, path.size() - 3) + "txt";
  ConfigText report;
  report.Line(header);
  if (ConfigReportWriter(c_, engine_, report).Write(controller) != 0) missing.push_back("the end of the text report");
  if (const char *failed = ReplaceWith(report_path, report.Text())) return Box(failed, IconOf(failed));

  if (!missing.empty()) Box("The configuration was saved without " + Join(missing) + ".", plat::BoxIcon::Warning);
}

std::optional<ConfigurationFiles::KeptConfiguration> ConfigurationFiles::KeepHeldConfiguration(
    const std::string &folder) {
  const uint8_t controller = c_.Context().current_controller.load();
  const bool fsi = c_.m_NewInterface != 0;
  KeptConfiguration kept;
  // A new-interface controller without a configuration group holds
  // nothing a write could lose.
  if (fsi) {
    if (c_.RefreshGroupCount(controller) != 0) return std::nullopt;
    if (c_.m_GroupCount == 0) return kept;
    kept.group_zero_alone = c_.m_GroupCount > 1;
  }
  ConfigText hex;
  hex.Line(ConfigFileHeader(fsi, c_.Context().clock->WallSeconds()));
  if (!WriteConfigurationHex(c_, engine_, controller, hex).Restorable(fsi)) return std::nullopt;
  kept.path = common::KeepConfigurationCopy(folder, kClientBaseName, kConfigFileExtension, hex.Text());
  if (kept.path.empty()) return std::nullopt;
  return kept;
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
  // The file is checked against, and written to, the current controller.
  if (context.start_configuration_session) context.start_configuration_session();
  engine_.Wizard().wizard_mode = kWizardOpenConfiguration;
  const uint8_t controller = context.current_controller.load();
  // The groups the controller holds now, as its information counts them.
  const bool controller_groups =
      c_.m_NewInterface != 0 && c_.RefreshGroupCount(controller) == 0 && c_.m_GroupCount > 1;
  int result = ReadConfigurationFile(c_, engine_, controller, file);
  if (result == 1) {
    // The older text format, from where the reader left the file: the
    // wizard it opens keeps the edit busy.
    context.busy = 0;
    OpenOlderConfiguration(c_, engine_, file);
    std::fclose(file);
    return;
  }
  std::fclose(file);
  // A file whose extents the controller's drives cannot hold is refused
  // before the user is asked anything.
  if (result == 0 && !FileFitsController(engine_, c_.m_NewInterface != 0)) result = -1;
  // A new-interface controller keeps its configuration in groups and the
  // file group 0 alone: when the controller holds further groups, or the
  // report saved beside the file lists more than the file holds, the user
  // hears it before agreeing to the clear.
  if (result == 0 && c_.m_NewInterface != 0 && (controller_groups || ReportListsMore(path, engine_.FileBuffers())))
    Box(kGroupZeroAloneNotice, plat::BoxIcon::Warning);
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
