// Open, Save and Clear Configuration, and the configuration session the
// wizard, these commands and the maintenance dialogs start.
//
// Every write starts from a session that started: a controller list that
// cannot be read ends the command before anything is written.
#include "clients/host/shell/configuration_commands.h"

#include <QWidget>

#include "clients/common/files/kept_configuration.h"
#include "clients/host/engine/config_commit.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/files/kcf_file.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/files/brand.h"
#include "clients/host/shell/view_seams.h"
#include "clients/host/engine/wizard_commit.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/host/link/held_groups.h"
#include "clients/platform/bounded_read.h"
#include "clients/platform/file_names.h"
#include "clients/platform/replace_file.h"

namespace host {
namespace {

constexpr const char *kOpenTitle = "Open Configuration";
constexpr const char *kSaveTitle = "Save Configuration";
constexpr const char *kClearWarning =
    "You are about to clear the configuration. Clearing the configuration will delete all arrays and logical drives "
    "on this controller. Data on all logical drives will be destroyed.";
constexpr const char *kProceed = "Do you want to proceed?";
constexpr mode_t kNewFileMode = 0644;

std::string CurrentServerName(const CClientApp &app) {
  return app.m_GlobalStatus ? app.m_GlobalStatus->GetServerName(app.CurrentServerIndex()) : std::string();
}

ControllerWorkspace Workspace(CClientApp &app) {
  ControllerViewApi *view = app.ControllerView();
  return view ? view->Workspace() : ControllerWorkspace{};
}

KcfSurroundings KcfFor(CClientApp &app, const ControllerWorkspace &w) {
  EditorSurroundings editor{&app.Link(), w.engine, w.tables, w.wizard, &app, app.m_Settings.system_drive_span,
                            app.m_Settings.add_default_hot_spare};
  return KcfSurroundings{editor, w.displayed, w.working};
}

} // namespace

CommitSurroundings CommitFor(CClientApp &app, const ControllerWorkspace &w) {
  CommitSurroundings s;
  s.connection = &app.Link();
  s.engine = w.engine;
  s.wizard = w.wizard;
  s.app = &app;
  s.prompts = app.m_CommitPrompts;
  s.editor = w.displayed;
  s.controller_window = app.m_ControllerViewWnd.data();
  s.clock = app.m_Clock;
  s.smart_background_init = app.m_Settings.smart_background_init;
  return s;
}

namespace {

void RefreshView(CClientApp &app) {
  if (ControllerViewApi *view = app.ControllerView()) view->RefreshAll();
}

// A configuration file is never this large: a larger choice is refused
// before it is read.
constexpr size_t kMaxConfigFileBytes = 1 << 20;

} // namespace

void CClientApp::SetEngineFirmwareLevel() {
  const ControllerWorkspace w = Workspace(*this);
  if (w.engine) w.engine->SetCurrentController(int(Link().m_FirmwareNumber), int(Link().m_ConfigKind));
}

int CClientApp::BeginConfigurationSession() {
  const ControllerWorkspace w = Workspace(*this);
  if (!w.complete()) return 1;
  int started = 1;
  {
    plat::ScopedWaitCursor wait(m_Interaction);
    SetEngineFirmwareLevel();
    m_Busy = 1;
    w.wizard->expand.target_array = kNoTargetArray;
    started = w.engine->InitConfigurationEngine(m_CurrentController);
  }
  if (started != 0) {
    m_Busy = 0;
    if (ControllerViewApi *view = ControllerView()) view->ShowServerConnectionBox();
  }
  return started;
}

int CClientApp::ClearConfigurationNow() {
  const ControllerWorkspace w = Workspace(*this);
  if (!w.complete()) return 1;
  CServerConnection &link = Link();
  if (link.m_NewInterface) {
    plat::ScopedWaitCursor wait(m_Interaction);
    if (!link.LockController(1)) return -1;
    // Every group goes (the read before counted them afresh).
    const int cleared =
        ClearOverHeldGroups(*this, [](HeldGroupsWrite &write, bool &changed) { return write.ClearAll(changed); });
    link.UnlockController(1);
    return cleared;
  }
  if (const int started = BeginConfigurationSession(); started != 0) return started;
  int written = 0;
  {
    plat::ScopedWaitCursor wait(m_Interaction);
    written = ConfigCommit(CommitFor(*this, w)).WriteEmptyConfiguration();
  }
  if (written != 0) ShowBox(kKcfApplyFailed, plat::BoxIcon::None);
  m_Busy = 0;
  return written;
}

int CClientApp::SendCurrentControllerIoctl(std::span<const uint8_t, 16> record, std::span<uint8_t> data) {
  return Link().SendQrcCmdRecord(m_CurrentController, record, data);
}

int CClientApp::SendCurrentControllerDirectCommand(uint8_t mailbox_command, uint8_t transfer_code, uint32_t length,
                                                   uint8_t lun, uint8_t target, uint8_t channel, uint8_t byte111,
                                                   uint8_t sub_opcode, std::span<const uint8_t, 10> parameters,
                                                   std::span<uint8_t> data) {
  // The checked exchange addresses the current controller itself.
  return Link().SendQrcCmdChecked(mailbox_command, transfer_code, length, lun, target, channel, byte111, sub_opcode,
                                  parameters, data);
}

int ScanSysDevsWithWaitCursor(CClientApp &app) {
  plat::ScopedWaitCursor wait(app.m_Interaction);
  return app.Link().ScanSysDevs();
}

int OpenConfiguration(CClientApp &app) {
  const ControllerWorkspace w = Workspace(app);
  if (!w.complete() || !app.m_Interaction) return 1;
  plat::FileChoice choice;
  choice.title = kOpenTitle;
  choice.filter = kConfigFileFilter;
  // The folder a kept configuration is saved in, which its box names.
  choice.initial_path = app.m_Start.data_folder;
  const std::optional<std::string> path = app.m_Interaction->ChooseFile(choice);
  if (!path) return 1;
  app.m_LastConfigurationFile = *path;
  std::string text;
  if (plat::ReadFileWithin(*path, kMaxConfigFileBytes, text) != 0) {
    app.ShowBox(kCouldNotOpen, plat::BoxIcon::None);
    return 1;
  }
  w.wizard->mode = kWizardOpenFile;
  KcfFile file(KcfFor(app, w));
  if (file.ReadConfigurationFile(text) != 0) {
    RefreshView(app);
    app.ShowBox(kIncompatibleFile, plat::BoxIcon::None);
    return 1;
  }
  if (app.BeginConfigurationSession() != 0) {
    RefreshView(app);
    return 1;
  }
  // The session's survey reads the controller into the connection's
  // tables: the file's tables come back before they are written.
  int result = file.ReadConfigurationFile(text);
  // The surveyed drives must hold every extent: a controller would refuse
  // the file's groups only after the clear.
  if (result != 0 || !file.FitsTheDrives()) {
    app.m_Busy = 0;
    RefreshView(app);
    app.ShowBox(kIncompatibleFile, plat::BoxIcon::None);
    return 1;
  }
  if (ConfigCommit(CommitFor(app, w)).ConfirmDataDestructive()) {
    // A failure the apply told already (the applier's box, the link's)
    // is not told twice; boxes of the event listener's thread are its own.
    const uint64_t boxes_before = plat::BoxesShownOnThisThread();
    {
      plat::ScopedWaitCursor wait(app.m_Interaction);
      result = file.ApplyConfigurationFile();
      app.Link().ScanSysDevs();
    }
    if (result != 0 && plat::BoxesShownOnThisThread() == boxes_before)
      app.ShowBox(kKcfApplyFailed, plat::BoxIcon::None);
  } else {
    result = 1;
  }
  app.m_Busy = 0;
  RefreshView(app);
  return result;
}

int SaveConfiguration(CClientApp &app) {
  ControllerViewApi *view = app.ControllerView();
  const ControllerWorkspace w = Workspace(app);
  if (!w.complete() || !app.m_Interaction) return 1;
  plat::FileChoice choice;
  choice.save = true;
  choice.title = kSaveTitle;
  choice.filter = kConfigFileFilter;
  choice.default_extension = kConfigFileExtension;
  const std::optional<std::string> chosen = app.m_Interaction->ChooseFile(choice);
  if (!chosen) return 1;
  // A name typed without an extension gets ".kcf", so that Open's filter
  // lists the file.
  const std::string path = plat::WithDefaultExtension(*chosen, kConfigFileExtension);
  view->CollectHotSpareDrives();
  std::string text;
  const int left_out = KcfFile(KcfFor(app, w)).SaveConfigurationFile(text);
  // A new file beside the old one, renamed over it once whole.
  if (const int error = plat::ReplaceFileContents(path, text, plat::ExistingFileMode(path, kNewFileMode));
      error != 0) {
    app.ShowBox(plat::IsCreateError(error) ? kCouldNotOpen : kCouldNotWrite, plat::BoxIcon::None);
    return 1;
  }
  if (left_out != 0)
    app.ShowBox(std::to_string(left_out) +
                    " element(s) of the configuration could not be read from the controller and were left out of "
                    "the file.",
                plat::BoxIcon::Warning);
  return 0;
}

std::string KeepHeldConfiguration(CClientApp &app) {
  const ControllerWorkspace w = Workspace(app);
  if (!w.complete()) return {};
  const CServerConnection &link = app.Link();
  ConfigEngine &engine = *w.engine;
  // The file lists the global hot spares of the same read, not the plan's.
  const SpareList planned = engine.spares;
  engine.spares = {};
  uint32_t count = 0;
  for (size_t i = 0; i < link.m_HotSpareCount && i < kMaxHotSpares && count < uint32_t(kMaxSpares); ++i) {
    const int slot = engine.SlotOf(int(link.m_HotSpares[i].m_Channel), int(link.m_HotSpares[i].m_Target));
    if (slot >= 0) engine.spares[++count] = uint32_t(slot);
  }
  engine.spares[0] = count;
  std::string text;
  const int left_out = KcfFile(KcfFor(app, w)).SaveConfigurationFile(text);
  engine.spares = planned;
  if (left_out != 0) return {};
  // A new name each time: a file kept from an earlier write stays.
  return common::KeepConfigurationCopy(app.m_Start.data_folder, kClientBaseName, kConfigFileExtension, text);
}

int ClearOverHeldGroups(CClientApp &app, const std::function<int(HeldGroupsWrite &write, bool &changed)> &clear) {
  constexpr int kNotKept = -2;
  HeldGroupsWrite write(app.Link(), app.m_Clock);
  bool read = false, not_kept = false;
  std::string kept;
  const common::SnapshotWrite cleared = write.Run(nullptr, [&](bool &changed) {
    read = true;
    // A copy of what the controller holds outlives a write-back the
    // controller refuses too; tables read before another writer's change
    // describe something else, and are not kept.
    if (write.MatchesLastRead() && (kept = KeepHeldConfiguration(app)).empty()) {
      not_kept = true;
      return kNotKept;
    }
    return clear(write, changed);
  });
  if (!read || not_kept) {
    app.ShowBox(!read ? kHeldNotRead : common::kHeldNotKept, plat::BoxIcon::None);
    return cleared.status;
  }
  if (cleared.restore == common::SnapshotRestore::kLost && !kept.empty()) {
    app.ShowBox(common::RestoreNotice(cleared.restore) + "\n" + common::KeptNotice(kept), plat::BoxIcon::Warning);
    return cleared.status;
  }
  // The controller holds what it held, or what the user confirmed.
  common::DropConfigurationCopy(kept);
  if (cleared.restore != common::SnapshotRestore::kUntouched)
    app.ShowBox(common::RestoreNotice(cleared.restore), plat::BoxIcon::Warning);
  return cleared.status;
}

int ClearConfiguration(CClientApp &app) {
  ControllerViewApi *view = app.ControllerView();
  const ControllerWorkspace w = Workspace(app);
  if (!w.complete() || !app.m_Interaction) return 1;
  const bool new_interface = app.Link().m_NewInterface != 0;
  if (view->IsFirmwareNewerThan609()) {
    if (!app.m_WindowMakers.clear_configuration) return 1;
    app.m_WindowMakers.clear_configuration(new_interface);
    return 0;
  }
  plat::BoxRequest box;
  box.text = std::string(kClearWarning) + "\n\n" + kProceed;
  box.caption = "Clear Configuration (" + CurrentServerName(app) + ", Controller-" +
                std::to_string(unsigned(app.m_CurrentController.load())) + ", " + app.GetCurrentServerUserName() + ")";
  box.buttons = plat::BoxButtons::YesNo;
  box.icon = plat::BoxIcon::Warning;
  box.default_button = 1;
  if (app.m_Interaction->ShowBox(box) != plat::IDYES) return 1;
  w.wizard->mode = kWizardNewManual;
  ConfigCommit commit(CommitFor(app, w));
  if (!commit.ConfirmDataDestructive() || commit.WarnIfIoActive()) return 1;
  const int cleared = app.ClearConfigurationNow();
  ScanSysDevsWithWaitCursor(app);
  RefreshView(app);
  return cleared;
}

} // namespace host
