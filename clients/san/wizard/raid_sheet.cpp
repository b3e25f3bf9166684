/*
 * Runs the configuration wizard on a QWizard that serves mainly as a frame: the pages are all made
 * once in the constructor, and shown_ lists those in use, with the welcome page at index 0.
 * SetMode swaps the pages behind it for those of the chosen mode, prepares the engine's tables and
 * jumps to the mode's first page. Moves go through ShowIndex, where the page being left can
 * refuse. The plan itself lives in the engine, so a trial plan or a details view saves the tables
 * it may disturb and puts them back. The wizard state's active flag is set for as long as the
 * sheet exists.
 */
#include "clients/san/wizard/raid_sheet.h"

#include <QCloseEvent>
#include <QKeySequence>
#include <QLayout>
#include <QPushButton>
#include <QShortcut>
#include <algorithm>
#include <filesystem>

#include "clients/platform/window_messages.h"
#include "clients/san/card/card_window.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/drive_lists.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/wizard/finish_page.h"
#include "clients/san/wizard/wizard_page.h"
#include "clients/san/wizard/wizard_pages.h"

namespace san {
namespace {

// The planned logical-drive entries an opened configuration can hold.
constexpr int kPlannedEntries = 32;

// Null when there is no controller window or it is of another type; callers test for that.
CCardSplitter *ControllerWindow() { return dynamic_cast<CCardSplitter *>(App().m_pControllerWnd.data()); }

// The room every page gets: the least width of the widest page, and the
// most any page needs at that width (its least height, or what its
// wrapped texts take). Every page gets it as its least size, so the sheet
// opens with room for whatever page a mode shows, none is ever squeezed,
// and a mode change never resizes the sheet.
QSize PageRoom(const std::array<CWizardPage *, kWizardPageCount> &pages) {
  // The width must be final before any height is asked for, since wrapped text grows shorter as it
  // gets wider. With least widths of 400 and 520, both pages are measured at 520.
  int width = 0;
  for (const CWizardPage *page : pages)
    width = std::max(width, page->minimumSizeHint().expandedTo(page->minimumSize()).width());
  int height = 0;
  for (const CWizardPage *page : pages) {
    const int wrapped = page->hasHeightForWidth() ? page->heightForWidth(width) : 0;
    height = std::max({height, wrapped, page->minimumSizeHint().height(), page->minimumHeight()});
  }
  return {width, height};
}

} // namespace

// Picks the array to expand from the free drives and the arrays in use, then notes the last
// logical drive on it. The choice has to come before the second walk, which compares each drive
// with chosen_array.
void ChooseExpansion(ExpandArrayInfo &expand) {
  const ControllerDescription &d = TheControllerDescription();
  std::vector<FreeDrive> free_drives;
  for (int c = 0; c < d.ChannelCount; ++c)
    for (int t = 0; t < d.TargetsPerChannel; ++t) {
      const CDiskItem &cell = DeviceCell(c, t);
      if (IsFreeDriveCell(cell)) free_drives.push_back({uint16_t(d.SlotOf(c, t)), cell.size});
    }
  std::vector<ArrayDriveUse> uses;
  const CServerConnection &link = App().Connection();
  int last = 0;
  for (size_t n = 0; n < link.m_LogicalDrives.size(); ++n) {
    const common::LogicalDriveRecord &drive = link.m_LogicalDrives[n];
    // A record without spans holds no drive. For the others the array of the first span stands for
    // the whole drive.
    if (drive.span_count == 0) continue;
    uses.push_back({uint8_t(drive.span_arrays[0]), drive.raid, drive.member_count, drive.size});
  }
  ChooseExpansionArray(expand, free_drives, uses);
  // Keeps the highest table index on the chosen array: if drives 0, 1 and 3 lie on arrays 0, 1 and
  // 1 and array 1 is chosen, the result is 3. With no match it stays 0.
  for (size_t n = 0; n < link.m_LogicalDrives.size(); ++n)
    if (link.m_LogicalDrives[n].span_count && link.m_LogicalDrives[n].span_arrays[0] == expand.chosen_array)
      last = int(n);
  expand.last_logical_drive = last;
}

CRaidSheet::CRaidSheet(const std::string &caption, QWidget *parent) : QWizard(parent) {
  setObjectName("CRaidSheet");
  setWindowTitle(QString::fromStdString(caption));
  // The pages carry their own buttons.
  setButtonLayout({});
  setOption(QWizard::NoBackButtonOnStartPage);
  setWizardStyle(QWizard::ClassicStyle);
  for (int p = 0; p < kWizardPageCount; ++p) pages_[size_t(p)] = MakeWizardPage(*this, WizardPage(p));
  const QSize room = PageRoom(pages_);
  for (CWizardPage *page : pages_) page->setMinimumSize(room);
  CClientApp &app = App();
  app.BeginConfigurationSession();
  WizardState &w = Engine().Wizard();
  w.wizard_mode = w.AppliedWizardMode = kWizardNone;
  w.active = true;
  // The sheet remembers the server and controller that were current when it was opened.
  server = app.m_nServer;
  controller = app.m_nController;
  AddPages({WizardPage::kWelcome});
  // QWizard has no current page yet, so no page is asked whether it may be left.
  ShowIndex(0);
  // The sheet around a page: what the sheet asks for beyond the page it
  // shows, once its layouts hold the page.
  for (QLayout *layout : findChildren<QLayout *>()) layout->activate();
  const QSize shown = currentPage()->sizeHint().expandedTo(currentPage()->minimumSize());
  // The difference is what the frame adds around a page. With a room of 600 x 400, a welcome page
  // of 610 x 400 and a wizard hint of 630 x 440, the frame takes 20 x 40 and the sheet opens at
  // 620 x 440.
  const QSize opening = room + (QWizard::sizeHint() - shown);
  setMinimumSize(opening);
  resize(opening);
  // Ctrl+Tab and Ctrl+Page Down, Ctrl+Page Up switch pages whatever page
  // has the keyboard.
  auto shortcut = [this](QKeySequence keys, void (CRaidSheet::*move)()) {
    auto *s = new QShortcut(keys, this);
    s->setContext(Qt::WindowShortcut);
    connect(s, &QShortcut::activated, this, move);
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), &CRaidSheet::PressNext);
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), &CRaidSheet::PressNext);
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), &CRaidSheet::PressBack);
}

// The application object may already be gone, and then there is nothing to reset. The wizard
// pointer is cleared only if it still names this sheet, so another sheet registered meanwhile
// stays registered.
CRaidSheet::~CRaidSheet() {
  CClientApp *app = AppIfAny();
  if (!app) return;
  if (app->m_pWizard == this) app->m_pWizard = nullptr;
  app->m_bSaveConfigPending = 0;
  app->m_bBusy = 0;
  if (ConfigEngine *engine = app->Context().engine) engine->Wizard().active = false;
}

ConfigEngine &CRaidSheet::Engine() const { return App().Engine(); }

void CRaidSheet::EnableApply(bool on) {
  // The newer Logical Drives page has no Apply: a plan made there commits
  // from the mapping page, whose Apply an array change must not grey.
  for (WizardPage p : {WizardPage::kDrvGroup, WizardPage::kLogDrvConf})
    if (auto *apply = Page(p) ? Page(p)->findChild<QPushButton *>("idc483") : nullptr) apply->setEnabled(on);
}

// Falls back to the welcome page when active_ does not index a shown page.
WizardPage CRaidSheet::Active() const {
  return active_ >= 0 && size_t(active_) < shown_.size() ? shown_[size_t(active_)] : WizardPage::kWelcome;
}

void CRaidSheet::closeEvent(QCloseEvent *event) {
  // The base class decides whether the close is accepted, so that is read only afterwards. A sheet
  // marked for deletion on close is left to Qt.
  QWizard::closeEvent(event);
  if (event->isAccepted() && !testAttribute(Qt::WA_DeleteOnClose)) hide();
}

bool CRaidSheet::event(QEvent *event) {
  // Posted window messages all end here, and only WM_CLOSE has an effect.
  if (event->type() == plat::WindowMessageEvent::EventType()) {
    if (static_cast<plat::WindowMessageEvent *>(event)->message() == plat::WM_CLOSE) close();
    return true;
  }
  // While a DeletionHold lives, a deferred delete is swallowed and only noted, so code still
  // running in the sheet does not lose it underneath.
  if (event->type() == QEvent::DeferredDelete && deletion_holds_ > 0) {
    deletion_pending_ = true;
    return true;
  }
  return QWizard::event(event);
}

CRaidSheet::DeletionHold::DeletionHold(CRaidSheet &sheet) : sheet_(sheet) { ++sheet_.deletion_holds_; }

CRaidSheet::DeletionHold::~DeletionHold() {
  // Only the last hold to go passes the delete on: with two holds, the first release leaves one
  // and returns, and the second calls deleteLater(). That again defers the delete to the event
  // loop instead of destroying the sheet inside its own code.
  if (--sheet_.deletion_holds_ > 0 || !sheet_.deletion_pending_) return;
  sheet_.deletion_pending_ = false;
  sheet_.deleteLater();
}

// Page ids equal indexes in shown_, so starting at 1 spares the welcome page. removePage() does
// not delete a page, which lets pages_ offer it again in a later mode. With active_ back at 0,
// ShowIndex next consults the welcome page, not a removed one.
void CRaidSheet::RemoveStepPages() {
  for (size_t id = 1; id < shown_.size(); ++id) {
    removePage(int(id));
    Page(shown_[id])->hide();
  }
  shown_.resize(std::min<size_t>(shown_.size(), 1));
  active_ = 0;
}

void CRaidSheet::AddPages(const std::vector<WizardPage> &pages) {
  for (WizardPage p : pages) {
    // The current size is the new page's index and serves as its id, so setPage must come before
    // push_back.
    setPage(int(shown_.size()), Page(p));
    shown_.push_back(p);
  }
}

// An index outside the shown pages is ignored. Showing the active page again skips OnKillActive
// but still runs OnSetActive, which refreshes it.
void CRaidSheet::ShowIndex(int index) {
  if (index < 0 || size_t(index) >= shown_.size()) return;
  if (currentPage() && index != active_ && !Page(Active())->OnKillActive()) return;
  active_ = index;
  // restart() goes to the start page, so making the target the start page allows a jump in either
  // direction.
  setStartId(index);
  restart();
  Page(Active())->OnSetActive();
}

void CRaidSheet::PressNext() {
  if (shown_.size() > 1) ShowIndex((active_ + 1) % int(shown_.size()));
}

void CRaidSheet::PressBack() {
  // Adding size minus one steps back without going negative: with five pages, Back from 0 gives 4
  // % 5 = 4, just as Next from 4 wraps to 0.
  if (shown_.size() > 1) ShowIndex((active_ + int(shown_.size()) - 1) % int(shown_.size()));
}

void CRaidSheet::SetMode(int mode) {
  CClientApp &app = App();
  ConfigEngine &e = Engine();
  WizardState &w = e.Wizard();
  const ControllerDescription &d = TheControllerDescription();
  w.wizard_mode = mode;
  // Choosing the mode already applied keeps the session and its plan; another mode, or none,
  // starts a fresh one.
  if (mode != w.AppliedWizardMode || mode == kWizardNone) app.BeginConfigurationSession();
  // When no change is due, the pages stay and only the jump at the end happens.
  if (BeginModeChange(w, mode, d.ControllerLogicalDriveCount)) {
    RemoveStepPages();
    if (mode == kWizardOpenConfiguration) {
      e.ReapplyDiskArrays(uint8_t(controller));
      const LogicalDriveTable &planned = e.LogicalDriveEntries();
      // The first entry of size 0 ends the plan, so entries must be packed from index 0.
      for (int i = 0; i < kPlannedEntries && planned[size_t(i)].physical_size != 0; ++i) e.ApplyLogicalDrivePlan(i);
    } else if (mode >= kWizardAssistedNew && mode <= kWizardAutoExpand) {
      LoadModeAnswers(mode);
    } else if (mode >= kWizardMigration && mode <= kWizardMoveArray) {
      if (CCardSplitter *window = ControllerWindow()) window->CopyLogicalDrivesToEngine();
    }
    const ModePages plan = PagesOfMode(mode, d.FirmwareNumber);
    AddPages(plan.pages);
    const std::string file = std::filesystem::path(app.m_strConfigFile).filename().string();
    setWindowTitle(QString::fromStdString(ModeCaption(mode, app.m_szControllerLabel, file)));
  }
  const WizardPage first = PagesOfMode(mode, d.FirmwareNumber).first;
  const auto at = std::find(shown_.begin(), shown_.end(), first);
  // A first page that is not among the shown ones leads to the welcome page.
  ShowIndex(at == shown_.end() ? 0 : int(at - shown_.begin()));
}

// Defaults are loaded first, then the mode's own limits are forced over them, and only then do the
// pages read the answers; any other order would show stale values.
void CRaidSheet::LoadModeAnswers(int mode) {
  CClientApp &app = App();
  ConfigEngine &e = Engine();
  WizardState &w = e.Wizard();
  ControllerDescription &d = TheControllerDescription();
  app.m_strConfigFile.clear();
  int stripe = 0, cache_line = 0;
  SelectControllerStripeIndex(d, &stripe, &cache_line);
  const int unused = e.CountUnusedDrives();
  LoadAssistDefaults(answers_, w, app.settings.config_preference, unused, d.MaxLogicalDrives,
                     e.GetUnusedDriveCapacity(), stripe, cache_line);
  AssistModeInputs in;
  in.controller_logical_drives = d.ControllerLogicalDriveCount;
  in.max_logical_drives = d.MaxLogicalDrives;
  if (mode == kWizardAssistedAdd || mode == kWizardAutoAdd) in.add_capacity_mb = EstimateAddCapacity();
  if (mode == kWizardAssistedExpand || mode == kWizardAutoExpand) {
    // The choice fills in free_size, so it must precede the read below.
    ChooseExpansion(w.expand);
    in.expand_free_size = w.expand.free_size;
  }
  ForceModeAnswers(mode, answers_, w, in);
  for (CWizardPage *page : pages_) page->LoadAnswers();
}

// Measures the room for an addition by really planning one at 100 percent, reading its capacity
// and undoing it. The user's preference is untouched because options is a copy. A controller
// without logical drives gives 0.
uint32_t CRaidSheet::EstimateAddCapacity() {
  const ControllerDescription &d = TheControllerDescription();
  if (d.ControllerLogicalDriveCount == 0) return 0;
  CClientApp &app = App();
  ConfigEngine &e = Engine();
  AutoConfigOptions options = ToPlannerOptions(app.settings.config_preference);
  options.percentage = 100;
  // The session start resets the arrays; what the trial plan writes beside
  // them is put back as it was.
  const LogicalDriveTable entries = e.LogicalDriveEntries();
  const DriveGroupList groups = e.DriveGroups();
  const SpareList spares = e.Spares();
  const FreeArea working_free = e.Working().free, as_read_free = e.AsRead().free;
  e.BuildAutomaticConfiguration(uint8_t(app.m_nController.load()), 0, kAutoAssistedAdd, options, 0);
  // Shifting by 11 divides by 2048 blocks per MB: 4194304 blocks become 2048 MB.
  const uint32_t mb = e.GetAutoConfigCapacity() >> 11;
  // The session must restart before the saved tables return, or its reset could undo the
  // restoring.
  app.BeginConfigurationSession();
  e.LogicalDriveEntries() = entries;
  e.DriveGroups() = groups;
  e.Spares() = spares;
  e.Working().free = working_free;
  e.AsRead().free = as_read_free;
  return mb;
}

namespace {

// The proposal's tables after what the controller has (Details of an
// addition or an expansion).
void AppendProposal(ConfigEngine &e, int existing, int asked) {
  DriveGroupList &groups = e.DriveGroups();
  // Ends at the first group with a count of 0, where the proposal is appended.
  size_t g = 0;
  while (g < groups.size() && groups[g].count != 0) ++g;
  for (const DriveGroupEntry &proposed : e.SavedDriveGroups()) {
    if (proposed.count == 0 || g + 1 >= groups.size()) break; // the last record ends the table
    groups[g++] = proposed;
  }
  LogicalDriveTable &planned = e.LogicalDriveEntries();
  const LogicalDriveTable &proposal = e.AutoLogicalDriveEntries();
  const int first = std::clamp(existing, 0, kPlannedEntries);
  // With three existing drives, proposal entry 0 lands at index 3. The copy runs to the end of the
  // table, so leftovers of an earlier plan are overwritten too.
  for (int i = 0; first + i < kPlannedEntries; ++i) planned[size_t(first + i)] = proposal[size_t(i)];
  // Numbers follow the position in the joined table: three existing and two asked give the new
  // drives numbers 3 and 4.
  for (int i = first; i < std::min(first + asked, kPlannedEntries); ++i) planned[size_t(i)].number = uint32_t(i);
  AppendProposedSpares(e);
}

} // namespace

void CRaidSheet::ShowDetails() {
  CClientApp &app = App();
  ConfigEngine &e = Engine();
  WizardState &w = e.Wizard();
  const auto *finish = static_cast<CFinishPage *>(Page(WizardPage::kFinish));
  app.settings.config_preference = finish->Params();
  w.LdPageRefresh = w.ArraysPageRefresh = 1;
  app.m_bSaveConfigPending = 1;
  app.m_strConfigFile.clear();
  const int mode = w.wizard_mode;
  // A new configuration replaces the tables outright. The other modes first reload what the
  // controller has, because AppendProposal adds behind whatever it finds there.
  if (mode == kWizardAssistedNew || mode == kWizardAutoNew) {
    e.DriveGroups() = e.SavedDriveGroups();
    e.LogicalDriveEntries() = e.AutoLogicalDriveEntries();
    e.Spares() = e.SavedSpares();
  } else {
    if (CCardSplitter *window = ControllerWindow()) {
      window->BuildArrayDriveIndex();
      window->CopyLogicalDrivesToEngine();
      window->CollectHotSpareDrives();
    }
    AppendProposal(e, w.ExistingLogicalDriveCount, answers_.logical_drive_count);
  }
  w.AppliedWizardMode = w.wizard_mode;
  const bool automatic = mode >= kWizardAutoNew && mode <= kWizardAutoExpand;
  const std::string caption =
      std::string(automatic ? "Automatic Configuration" : "Assisted Configuration") + " (" + app.m_szControllerLabel + ")";
  // The read-only page shows the proposal; the request stays the Finish page's.
  const ExpandArrayInfo proposal = w.expand;
  // Copied after the proposal was written, so closing the details brings back the proposal, not
  // the tables from before the call.
  const LogicalDriveTable entries = e.LogicalDriveEntries();
  const DriveGroupList groups = e.DriveGroups();
  const SpareList spares = e.Spares();
  {
    // The inner block destroys the details sheet before the restore, so nothing its destructor
    // does can touch the restored state.
    CConfyraDetails details(QString::fromStdString(caption), this);
    app.RunDialog(details);
  }
  w.expand = proposal;
  e.LogicalDriveEntries() = entries;
  e.DriveGroups() = groups;
  e.Spares() = spares;
  // AppliedWizardMode was set from the mode before the dialog ran and brings it back here.
  w.wizard_mode = w.AppliedWizardMode;
}

// Null when there is no application, no wizard is open, or the registered window is not a
// CRaidSheet.
CRaidSheet *OpenWizard() {
  CClientApp *app = AppIfAny();
  return app ? dynamic_cast<CRaidSheet *>(app->m_pWizard.data()) : nullptr;
}

} // namespace san
