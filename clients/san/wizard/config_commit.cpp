#include "clients/san/wizard/config_commit.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "clients/common/engine/config_snapshot.h"
#include "clients/common/files/kept_configuration.h"
#include "clients/platform/window_messages.h"
#include "clients/san/card/card_window.h"
#include "clients/san/card/dialog_openers.h"
#include "clients/san/client_messages.h"
#include "clients/san/engine/commit_rules.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/controller_port.h"
#include "clients/san/files/config_file_commands.h"
#include "clients/san/link/commit_steps.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/lun_map_save.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/wizard/raid_sheet.h"
#include "clients/san/wizard/wizard_page.h"

namespace san {
namespace {

constexpr const char *kWriteBackWarning =
    "Use of write back cache may result in loss of data if power is interrupted before data in the cache has been "
    "written to disk.";
constexpr const char *kEditWarning =
    "WARNING:\nDuring Edit Configuration, your actions have resulted in changes to one or more existing logical "
    "drive(s). If you proceed, all data on the affected logical drive(s) and your existing configuration will be "
    "lost.\n\nDo you want to proceed?";
constexpr const char *kCreateFailed = "Error in creating the new configuration.\nConfiguration save cannot be completed.";
constexpr uint8_t kOtherLongOperation = 3;

CCardSplitter *ControllerWindow() { return dynamic_cast<CCardSplitter *>(App().m_pControllerWnd.data()); }

int Ask(const std::string &text, const std::string &caption, plat::BoxIcon icon) {
  plat::Interaction *ui = App().Interaction();
  if (!ui) return plat::IDCANCEL;
  plat::BoxRequest box;
  box.text = text;
  box.caption = caption;
  box.buttons = plat::BoxButtons::YesNo;
  box.icon = icon;
  box.default_button = 1; // No
  return ui->ShowBox(box);
}

// The LUN map of the wizard's mode, written before the configuration.
int SaveModeLunMap(CClientApp &app, CWizardPage &page) {
  ConfigEngine &e = app.Engine();
  const ControllerDescription &d = TheControllerDescription();
  LunMapCommit commit;
  commit.wizard_mode = e.Wizard().wizard_mode;
  commit.firmware_number = d.FirmwareNumber;
  commit.fsi = d.FsiMode != 0;
  commit.duplex = (d.ControllerCapabilityWord & kDuplexCapability) != 0;
  commit.brand_code = app.Brand().edition;
  commit.controller_drive_count = d.ControllerLogicalDriveCount;
  commit.planned = &e.LogicalDriveEntries();
  commit.link_type = [&app] { return app.m_pFrame ? app.m_pFrame->GetCurrentControllerLinkType() : 0; };
  const std::vector<WizardPage> &shown = page.Sheet().Shown();
  if (std::find(shown.begin(), shown.end(), WizardPage::kListLunMap) != shown.end())
    if (auto *saver = dynamic_cast<WwnTableSaver *>(page.Sheet().Page(WizardPage::kListLunMap)))
      commit.write_wwn_table = [saver] { return saver->WriteWwnTable(); };
  return SaveLunMap(app.Connection(), e.LunMapState(), commit);
}

// The controller window shows what a refused write left on the controller
// (a LUN map, part of a configuration, the configuration written back, or
// none).
void ShowWhatTheControllerHolds(CClientApp &app) {
  if (CCardSplitter *window = ControllerWindow()) window->update();
  app.ScanSysDevsWithWaitCursor();
  if (CCardSplitter *window = ControllerWindow()) window->RefreshAll();
}

using DriveSlots = std::vector<std::pair<uint8_t, uint8_t>>; // channel, target

// The hot spares the connection's last configuration read found.
DriveSlots HotSparesOf(const CServerConnection &link) {
  DriveSlots spares;
  for (size_t i = 0; i < link.m_HotSpareCount && i < link.m_HotSpares.size(); ++i)
    spares.emplace_back(link.m_HotSpares[i].channel, link.m_HotSpares[i].target);
  std::sort(spares.begin(), spares.end());
  return spares;
}

// The hot spares of an older controller's image.
int StandbyDevices(const ConfigModel &model) {
  return int(std::count_if(model.devices.begin(), model.devices.end(), [](const ModelDevice &d) {
    return d.present && d.state == kDeviceStandby;
  }));
}

// What the wizard's plan was made on, kept before the commit sends
// anything: the configuration its session read and (new interface) the
// hot spares beside it.
struct PlannedOn {
  std::unique_ptr<ConfigModel> model;
  DriveSlots spares;
};

PlannedOn KeepWhatThePlanWasMadeOn(CClientApp &app) {
  return {std::make_unique<ConfigModel>(app.Engine().AsReadModel()), HotSparesOf(app.Connection())};
}

// Whether now, read from the controller (and the hot spares the
// connection read with it), is what the plan was made on; held says what
// it is.
bool HoldsWhatThePlanWasMadeOn(const CClientApp &app, const PlannedOn &before, const ConfigModel &now,
                               HeldConfiguration &held) {
  const CServerConnection &link = app.Connection();
  const bool fsi = link.m_NewInterface != 0;
  const DriveSlots spares = fsi ? HotSparesOf(link) : DriveSlots{};
  held.known = true;
  held.logical_drives = now.logical_drive_count;
  held.hot_spares = fsi ? int(spares.size()) : StandbyDevices(now);
  return SameConfiguration(now, *before.model) && spares == (fsi ? before.spares : DriveSlots{});
}

// After a commit that failed once it had begun to send, the wizard's model
// is read again from the controller. True when the controller holds what
// the plan was made on (the wizard stays open on it); otherwise held says
// what it holds now (unknown when the read failed).
bool ReloadWizardModel(CClientApp &app, const PlannedOn &before, HeldConfiguration &held) {
  ConfigEngine &e = app.Engine();
  const int status = e.ReadConfiguration(app.m_nController, 0);
  if (status != 0 && (app.Connection().m_NewInterface || status != kStatusNoConfiguration)) return false;
  return HoldsWhatThePlanWasMadeOn(app, before, e.AsReadModel(), held);
}

// True when the controller no longer holds what the plan was made on
// (another writer changed it since the pages read it); held says what it
// holds. Nothing of the wizard's states is read over. A read that fails
// tells nothing: the write's own reads meet it. Only new-interface
// controllers are checked (an older controller's as-read state is not a
// read of it in every mode), and no new configuration: it replaces what
// is there, and its pages keep no read of it to compare with.
bool ChangedSinceThePlan(CClientApp &app, const PlannedOn &before, HeldConfiguration &held) {
  const int mode = app.Engine().Wizard().wizard_mode;
  if (!app.Connection().m_NewInterface || mode == kWizardNew || mode == kWizardAssistedNew ||
      mode == kWizardAutoNew || mode == kWizardOpenConfiguration)
    return false;
  auto now = std::make_unique<ConfigModel>();
  if (app.Engine().ReadHeld(app.m_nController, *now) != 0) return false;
  return !HoldsWhatThePlanWasMadeOn(app, before, *now, held);
}

// How the write of the pages' configuration ended.
enum class WriteEnd {
  kNothingSent, // what the controller holds could not be saved first: nothing sent (its box told it)
  kRefused,     // a write failed once something was sent (its boxes told it)
  kWritten,     // written, and reset where it needed a reset
  kResetFailed, // written; the reset it needed failed
};

struct Written {
  WriteEnd end = WriteEnd::kRefused;
  int reset_code = 0;        // kResetFailed: what ResetController returned
  bool reset_told = false;   // kResetFailed: the reset showed its refusal
  common::SnapshotRestore restore = common::SnapshotRestore::kUntouched;
};

// What a refused write's box says after its refusal: whether what the
// controller held before is back on it and, when it is not, where it is
// kept (a file holds configuration group 0 alone: Open Configuration of it
// brings back no further group). Empty when the controller was not
// changed. The copy is removed unless the text names it.
std::string HeldNotice(common::SnapshotRestore restore, const ConfigurationFiles::KeptConfiguration &kept) {
  const std::string notice = common::RestoreNotice(restore);
  if (restore != common::SnapshotRestore::kLost || kept.path.empty()) {
    common::DropConfigurationCopy(kept.path);
    return notice;
  }
  if (!kept.group_zero_alone) return notice + "\n" + common::KeptNotice(kept.path);
  return notice + "\nIts configuration group 0 is saved in " + kept.path +
         ": Open Configuration in the File menu writes that group back. The logical drives of its further groups "
         "are not in the file.";
}

// The configuration the pages planned goes to the controller (steps 9-16).
// Before anything is sent, what the controller holds is saved as a
// configuration file in the data folder: when a refused write's write-back
// is refused too, the box names it; otherwise it goes again.
Written WriteConfiguration(CClientApp &app, CWizardPage &page, bool wanted_reset, int keep) {
  plat::ScopedWaitCursor wait(app.Interaction());
  CServerConnection &link = app.Connection();
  ConfigEngine &e = app.Engine();
  ControllerDescription &d = TheControllerDescription();
  const uint8_t controller = app.m_nController;
  Written out;
  const std::optional<ConfigurationFiles::KeptConfiguration> kept =
      ConfigurationFiles(link, e).KeepHeldConfiguration(app.Context().data_folder);
  if (!kept) {
    app.ShowBox(common::kHeldNotKept, plat::BoxIcon::Warning);
    out.end = WriteEnd::kNothingSent;
    return out;
  }
  std::span<uint8_t> image = e.GetConfigImageBuffer();
  if (!link.m_NewInterface) e.PrepareStripeSizeChange(image);
  if (!SaveModeLunMap(app, page)) {
    // A stripe size change has already cleared an older controller: what
    // it held goes back before the box that follows the map's own.
    out.restore = e.WriteBackClearedImage();
    if (const std::string notice = HeldNotice(out.restore, *kept); !notice.empty())
      app.ShowBox(notice, plat::BoxIcon::None);
    return out;
  }
  if (e.CommitConfiguration(keep) != 0) {
    // A refusal after the controller was changed says whether what it
    // held before is back on it, and where it is kept when it is not.
    out.restore = e.LastWriteRestore();
    const std::string notice = HeldNotice(out.restore, *kept);
    app.ShowBox(notice.empty() ? std::string(kCreateFailed) : kCreateFailed + ("\n" + notice), plat::BoxIcon::None);
    return out;
  }
  common::DropConfigurationCopy(kept->path);
  d.AppliedStripeSize = e.Wizard().ControllerStripeSize;
  if (ResetAfterWrite(d.FirmwareNumber, wanted_reset)) {
    if (const int code = link.ResetController(controller); code != 0) {
      out.end = WriteEnd::kResetFailed;
      out.reset_code = code;
      out.reset_told = link.m_ResetRefusalShown;
      return out;
    }
  }
  CheckDevicesAfterCommit(link, d, controller);
  out.end = WriteEnd::kWritten;
  return out;
}

} // namespace

int ConfirmEditChanges() {
  ConfigEngine &e = App().Engine();
  if (e.Wizard().wizard_mode != kWizardEdit || !e.IsConfigurationModified()) return 1;
  return Ask(kEditWarning, "", plat::BoxIcon::Warning) == plat::IDYES ? 1 : 0;
}

void ApplyConfiguration(CWizardPage &page, int keep, int planned) {
  // The commit waits on the controller and runs on the page and its sheet.
  CRaidSheet::DeletionHold hold(page.Sheet());
  CClientApp &app = App();
  CServerConnection &link = app.Connection();
  ConfigEngine &e = app.Engine();
  WizardState &w = e.Wizard();
  ControllerDescription &d = TheControllerDescription();
  const uint8_t controller = app.m_nController;
  const bool fsi = link.m_NewInterface != 0;
  // What the controller runs with: its topology (older controllers only
  // when one was chosen) and, once, its stripe size.
  std::optional<uint8_t> topology;
  if (fsi) topology = ReadTopologyBits(link, controller, nullptr);
  else if (w.SelectedTopology != kTopologyUnchanged) topology = ReadTopologyBits(link, controller, &e.ParameterPage());
  link.m_QuietFirmwareError = 1;
  if (d.AppliedStripeSize == 0 && fsi) d.AppliedStripeSize = ReadAppliedStripeSize(link, controller);
  if (IsExpansionCommit(w.wizard_mode)) return ConfirmExpandArray(page);

  if (WriteBackQuestionNeeded(w.WriteBackChangeMask, e.LogicalDriveEntries()) &&
      Ask(std::string(kWriteBackWarning) + "\n\nDo you want to proceed?", "Enable Write Cache",
          plat::BoxIcon::Warning) != plat::IDYES)
    return;
  if (!ConfirmEditChanges() || !app.ConfirmDataDestructive()) return;
  CCardSplitter *window = ControllerWindow();
  if (window) window->update();
  const bool wanted_reset = ResetWanted(w.wizard_mode, w.ControllerStripeSize, d.AppliedStripeSize,
                                        w.SelectedTopology, topology);
  const PlannedOn before = KeepWhatThePlanWasMadeOn(app);
  // A plan made on a configuration the controller no longer holds is sent
  // nothing: the wizard closes and says what is there now.
  if (HeldConfiguration held; ChangedSinceThePlan(app, before, held)) {
    page.Sheet().close();
    ShowWhatTheControllerHolds(app);
    app.ShowBox(ChangedConfigurationText(app.Brand().wizard_name, held), plat::BoxIcon::Warning);
    return;
  }
  const Written written = WriteConfiguration(app, page, wanted_reset, keep);
  if (written.end == WriteEnd::kNothingSent) return;
  if (written.end == WriteEnd::kRefused) {
    ShowWhatTheControllerHolds(app);
    // A plan made on a configuration the controller no longer holds is
    // not sent again: the wizard closes. Unless the write's own box said
    // why (its write-back refused too), its box says what is there now.
    HeldConfiguration held;
    if (ReloadWizardModel(app, before, held)) return;
    page.Sheet().close();
    if (written.restore != common::SnapshotRestore::kLost)
      app.ShowBox(ChangedConfigurationText(app.Brand().wizard_name, held), plat::BoxIcon::Warning);
    return;
  }
  if (written.end == WriteEnd::kResetFailed) {
    // The controller holds what the plan wrote: the wizard's work is done,
    // and its plan is not sent again over it. No initialisation starts on
    // a controller that was not reset: the box names the ones not started.
    page.Sheet().close();
    ShowWhatTheControllerHolds(app);
    const std::string reset_text =
        written.reset_told ? std::string() : CServerConnection::ResetFailureText(written.reset_code);
    app.ShowBox(ResetFailedText(reset_text, MarkedInitializations(e.LogicalDriveEntries())),
                plat::BoxIcon::Warning);
    return;
  }

  page.Sheet().close();
  window = ControllerWindow();
  if (window) window->update();
  app.ScanSysDevsWithWaitCursor();
  // Only starts the server accepted show the status dialog.
  if (StartMarkedInitializations(link, e.LogicalDriveEntries(), controller) > 0) w.InitStartedFlag = 1;
  window = ControllerWindow();
  if (!window) return;
  window->RefreshAll();
  if (!fsi || d.FirmwareNumber < kModalLongOpFirmware) {
    plat::PostWindowMessage(window, WM_OPEN_INIT_STATUS);
  } else if (w.InitStartedFlag) {
    Openers().RunLongOpStatus(window);
    w.InitStartedFlag = 0;
  }
  if (fsi && planned != 0) Openers().RunPhysicalDeviceOptions(window->cardView, 1);
}

void ConfirmExpandArray(CWizardPage &page) {
  CClientApp &app = App();
  if (Ask(std::string("Expand Array is not a reversible operation.") + "\n\nDo you want to proceed?", "Expand Array",
          plat::BoxIcon::Question) != plat::IDYES)
    return;
  if (!app.ConfirmDataDestructive()) return;
  page.Sheet().close();
  CServerConnection &link = app.Connection();
  ConfigEngine &e = app.Engine();
  const uint8_t controller = app.m_nController;
  if (link.ExpandArray(e.Wizard(), e.LogicalDriveEntries(), controller) != 0) return;
  if (app.m_pGlobalStatus) app.m_pGlobalStatus->SetControllerActivity(app.m_nServer, controller, kOtherLongOperation);
  CCardSplitter *window = ControllerWindow();
  if (link.m_NewInterface && TheControllerDescription().FirmwareNumber >= kModalLongOpFirmware)
    Openers().RunLongOpStatus(window);
  else if (window)
    plat::PostWindowMessage(window, WM_OPEN_LONGOP_STATUS);
}

} // namespace san
