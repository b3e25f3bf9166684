/*
 * Runs the configuration wizard's window: it makes the pages once, lines up those a mode needs and
 * moves between them. SetMode is the centre: it begins a configuration session, removes the
 * previous pages, prepares the wizard record and the engine, numbers the planned pages behind the
 * welcome page and activates the first. Sheet and pages share the workspace, which is fetched from
 * the controller view at each use. A page change reaches its page through OnPageChanged, which
 * calls OnSetActive. When the sheet goes, ClearAppFields releases the application's wizard state
 * once.
 */
#include "clients/host/wizard/raid_sheet.h"

#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include "clients/host/card/card_view.h"
#include "clients/host/engine/config_commit.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/configuration_commands.h"
#include "clients/host/wizard/assisted_pages.h"
#include "clients/host/wizard/confyra_details.h"
#include "clients/host/wizard/drv_group_page.h"
#include "clients/host/wizard/logical_drives_page.h"
#include "clients/host/wizard/older_logical_drives_page.h"
#include "clients/host/wizard/finish_page.h"
#include "clients/host/wizard/welcome_page.h"
#include "clients/host/wizard/wizard_commit_run.h"
#include "clients/host/wizard/zova_migration_page.h"
#include "clients/platform/window_messages.h"
#include "protocol/kivs_passthru.h"

namespace host {
namespace {

// The welcome page keeps id 0 for the sheet's whole life; the pages of a mode take ids from 1 in
// the order of order_.
constexpr int kWelcomeId = 0;
// Capability bit 7: the controller reports its cache-line size, as the
// code at byte 454 of its information (5 is 8 KB ... 8 is 64 KB).
constexpr uint32_t kCapabilityCacheLine = 0x80;
constexpr size_t kInfoCacheLineCode = 454;
constexpr uint8_t kFirstCacheLineCode = 5, kLastCacheLineCode = 8;
// The sheet's room: the picture panel and the widest page beside it.
constexpr int kSheetWidth = 900, kSheetHeight = 520;

// A page the manual pages have not brought yet: its class name, title
// and the navigation buttons.
class PlaceholderPage : public CRaidPage {
public:
  PlaceholderPage(CRaidSheet &sheet, const char *class_name, const char *title) : CRaidPage(sheet, class_name, title) {
    auto *label = new QLabel(title, this);
    SetTitleFont(label);
    Body()->addWidget(label);
    Body()->addStretch();
    AddNavigation(true, true);
  }
};

// Expand Array chosen automatically (modes 7 and 10): the array with a
// free drive of its member size and the fewest members, its new drives,
// and the capacity they add.
void ChooseAutomaticExpansion(const ControllerWorkspace &w, const CServerConnection &link) {
  ExpandArrayInfo &x = w.wizard->expand;
  // The view borrows pointers into the workspace and the lambda below holds a reference to the
  // link, so it must not outlive this call.
  DriveTableView drives{&w.tables->drive_items, w.tables->limits.channel_count,
                        w.tables->limits.targets_per_channel, w.engine->MaxArrayDrives(), nullptr};
  // A target beyond the cell range, or a cell past the end of the map, counts as not grouped.
  drives.grouped = [&link](int channel, int target) {
    const size_t cell = CServerConnection::CellOf(uint8_t(channel), uint8_t(target));
    return target < int(kCellTargets) && cell < link.m_DeviceGroupMap.size() && link.m_DeviceGroupMap[cell] != kNoGroup;
  };
  // This fills the expansion record that ExpansionCapacity reads below, so the order matters.
  ChooseExpansionArray(x, drives);
  std::vector<LogicalDriveSpan> spans;
  // Bounded by the reported count and by the array's size, whichever is smaller.
  for (uint32_t n = 0; n < link.m_LogicalDriveCount && n < link.m_LogicalDrives.size(); ++n) {
    const LogicalDriveRecord &r = link.m_LogicalDrives[n];
    // The member count is capped before it is narrowed to 8 bits: 300 becomes 255, where a bare
    // cast would give 44.
    spans.push_back({r.span_count, uint8_t(std::min<uint16_t>(r.member_count, 255)), r.raid, r.size,
                     r.span_arrays[0]});
  }
  x.expansion_capacity = ExpansionCapacity(x, spans, &w.engine->ld_plan);
}

} // namespace

// The factory is created on the first call and handed out by reference, so other code can assign
// it. While it is empty, MakePage skips it.
WizardPageFactory &ManualPageFactory() {
  static WizardPageFactory factory;
  return factory;
}

// Builds the pages for whichever mode may follow, begins a session and shows just the welcome
// page; SetMode adds the rest later. The server and controller current at this moment are noted in
// the sheet.
CRaidSheet::CRaidSheet(CClientApp &app, const std::string &caption, QWidget *view)
    : QWizard(view, Qt::Window), app_(app), view_(view) {
  setObjectName("CRaidSheet");
  // The window deletes itself when closed, so a pointer to it is good only until then.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString(caption));
  setWizardStyle(QWizard::ClassicStyle);
  // The pages carry their own buttons.
  setButtonLayout({});
  setOption(QWizard::NoDefaultButton);
  // Each page is made once and reused across mode changes. A page has no parent until setPage
  // takes it, which is why the destructor looks for unparented ones.
  for (WizardPage page : {WizardPage::kWelcome, WizardPage::kFaultTol, WizardPage::kLogDrvPage,
                          WizardPage::kOptimizePage, WizardPage::kOptimize1Page, WizardPage::kFinishPage,
                          WizardPage::kDrvGroupPage, WizardPage::kLogDrvConf, WizardPage::kLogDrvConfRnd,
                          WizardPage::kZovaSelectPhys, WizardPage::kZovaSelectRaidAndSize, WizardPage::kZovaSelectLd})
    pages_[page] = MakePage(page);
  app_.BeginConfigurationSession();
  app_.m_WizardOpen = true;
  SetWizardMode(kWizardNone);
  last_mode_ = kWizardNone;
  setPage(kWelcomeId, pages_[WizardPage::kWelcome]);
  const ControllerWorkspace w = Workspace();
  // The probe needs the engine and tables, so without a complete workspace
  // background_init_support_ keeps its initial value.
  if (w.complete()) background_init_support_ = ConfigCommit(CommitFor(app_, w)).ProbeBackgroundInitSupport();
  smart_background_init_ = app_.m_Settings.smart_background_init;
  server_ = app_.m_CurrentServer;
  controller_ = app_.m_CurrentController;
  connect(this, &QWizard::currentIdChanged, this, [this](int id) { OnPageChanged(id); });
}

// ClearAppFields is called here for a sheet that goes without CloseSheet; after an earlier call it
// does nothing.
CRaidSheet::~CRaidSheet() {
  ClearAppFields();
  // Pages no mode has shown yet have no parent to delete them.
  for (auto &entry : pages_)
    if (entry.second && !entry.second->parent()) delete entry.second;
}

// Takes the larger of hint and minimum in each direction: a hint of 800 by 600 opens at 900 by
// 600. The caller must not delete the sheet, which does so itself on closing.
CRaidSheet *CRaidSheet::Open(CClientApp &app, const std::string &caption, QWidget *view) {
  auto *sheet = new CRaidSheet(app, caption, view);
  sheet->resize(sheet->sizeHint().expandedTo(QSize(kSheetWidth, kSheetHeight)));
  sheet->show();
  return sheet;
}

// The flag makes this run once, so a late call from the destructor cannot reset fields that a
// newer sheet may have set.
void CRaidSheet::ClearAppFields() {
  if (cleared_) return;
  cleared_ = true;
  // The edit model outlives the sheet: it must not keep the finish page's
  // answers. This runs while the view is still whole, before any page goes.
  if (CConfigEditor *editor = EditModel()) editor->SetSettings(nullptr);
  app_.m_WizardOpen = false;
  app_.m_Busy = 0;
  if (ControllerViewApi *view = app_.ControllerView()) view->WizardClosed();
}

// Releases the application's fields but leaves the window open; PostClose is what asks it to
// close.
void CRaidSheet::CloseSheet() { ClearAppFields(); }

// Posted rather than closed directly, so a page's handler can return before the sheet and its
// pages are deleted.
void CRaidSheet::PostClose() { plat::PostWindowMessage(this, plat::WM_CLOSE); }

// Window messages end here, including those other than WM_CLOSE; the remaining events go to
// QWizard.
bool CRaidSheet::event(QEvent *e) {
  if (e->type() == plat::WindowMessageEvent::EventType()) {
    if (static_cast<plat::WindowMessageEvent *>(e)->message() == plat::WM_CLOSE) close();
    return true;
  }
  return QWizard::event(e);
}

// A kind the switch does not handle goes to the factory, and if that is empty or returns null, a
// placeholder is made. The result is therefore never null, which the setPage calls rely on.
CRaidPage *CRaidSheet::MakePage(WizardPage page) {
  switch (page) {
  case WizardPage::kWelcome: return new CWelcomePage(*this);
  case WizardPage::kFaultTol: return new CFaultTol(*this);
  case WizardPage::kOptimizePage: return new COptimizePage(*this);
  case WizardPage::kLogDrvPage: return new CLogDrvPage(*this);
  case WizardPage::kOptimize1Page: return new COptimize1Page(*this);
  case WizardPage::kFinishPage: return new CFinishPage(*this);
  case WizardPage::kZovaSelectLd: return new CZOVA2SelectLD(*this);
  case WizardPage::kZovaSelectPhys: return new CZOVA2SelectPhys(*this);
  case WizardPage::kZovaSelectRaidAndSize: return new CZOVA2SelectRAIDAndSize(*this);
  case WizardPage::kDrvGroupPage: return new CDrvGroupPage(*this, false);
  case WizardPage::kLogDrvConfRnd: return new CLogDrvConfRnd(*this);
  case WizardPage::kLogDrvConf: return new CLogDrvConf(*this);
  default: break;
  }
  if (ManualPageFactory())
    if (CRaidPage *made = ManualPageFactory()(page, *this, false)) return made;
  return new PlaceholderPage(*this, "CRaidPage", "");
}

// Without a controller view the result is an empty workspace, so callers test complete() or the
// pointer they need.
ControllerWorkspace CRaidSheet::Workspace() const {
  ControllerViewApi *view = app_.ControllerView();
  return view ? view->Workspace() : ControllerWorkspace{};
}

CCardView *CRaidSheet::View() const { return dynamic_cast<CCardView *>(view_); }

CConfigEditor *CRaidSheet::EditModel() const { return Workspace().working; }

bool CRaidSheet::Newer609() const {
  ControllerViewApi *view = app_.ControllerView();
  return view && view->IsFirmwareNewerThan609() != 0;
}

// The mode is kept in the wizard record and not in the sheet; with no record it reads as
// kWizardNone.
int CRaidSheet::Mode() const {
  const ControllerWorkspace w = Workspace();
  return w.wizard ? w.wizard->mode : kWizardNone;
}

void CRaidSheet::SetWizardMode(int mode) {
  if (WizardRecord *wizard = Workspace().wizard) wizard->mode = mode;
}

// Wizard id n stands for order_[n - 1], so id 3 is order_[2]. The welcome page's id, an id past
// the end and the -1 of a wizard with no current page give kWelcome.
WizardPage CRaidSheet::ActivePage() const {
  const int id = currentId();
  if (id <= kWelcomeId || id > int(order_.size())) return WizardPage::kWelcome;
  return order_[size_t(id - 1)];
}

// The index in this list equals the wizard id, which Activate depends on.
std::vector<WizardPage> CRaidSheet::PageOrder() const {
  std::vector<WizardPage> all{WizardPage::kWelcome};
  all.insert(all.end(), order_.begin(), order_.end());
  return all;
}

CRaidPage *CRaidSheet::Page(WizardPage page) const {
  auto it = pages_.find(page);
  return it == pages_.end() ? nullptr : it->second;
}

// Called for moves in both directions, so OnSetActive runs again on each return to a page. An id
// of -1 means there is no current page.
void CRaidSheet::OnPageChanged(int id) {
  if (id < 0) return;
  auto *page = dynamic_cast<CRaidPage *>(this->page(id));
  if (!page) return;
  // Remembers which kinds have been on screen, so that FollowDeviceScan refreshes those and leaves
  // the others to their first activation.
  for (const auto &[kind, made] : pages_)
    if (made == page) shown_.insert(kind);
  page->OnSetActive();
  // Texts the activation set may need more room than the layout gave.
  if (page->layout()) page->layout()->activate();
}

// A page can hold the user back by returning false from OnKillActive. Activate does not ask it.
void CRaidSheet::PressNext() {
  auto *page = dynamic_cast<CRaidPage *>(currentPage());
  if (page && !page->OnKillActive()) return;
  next();
}

void CRaidSheet::PressBack() {
  auto *page = dynamic_cast<CRaidPage *>(currentPage());
  if (page && !page->OnKillActive()) return;
  back();
}

// Walks one page at a time, so the pages in between are activated on the way. A target outside the
// current order leaves the sheet where it is.
void CRaidSheet::Activate(WizardPage target) {
  const std::vector<WizardPage> all = PageOrder();
  int wanted = -1;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == target) wanted = int(i);
  if (wanted < 0) return;
  while (currentId() > wanted) back();
  while (currentId() >= 0 && currentId() < wanted) {
    const int before = currentId();
    next();
    // If next() did not move, the loop would otherwise never end.
    if (currentId() == before) break;
  }
}

// Returns 0 on success and 1 when the workspace is incomplete, the mode has no plan or the session
// cannot begin. Choosing the same mode again keeps the pages and the plan and just goes back to
// the first page; kWizardNone is set up afresh each time.
int CRaidSheet::SetMode(int mode) {
  arrays_page = {};
  const ControllerWorkspace w = Workspace();
  if (!w.complete()) return 1;
  ReadCacheLineSize();
  const bool newer = Newer609();
  const ModePlan plan = PlanForMode(mode, newer, app_.m_ControllerLabel);
  if (!plan.known) return 1;
  if (mode != last_mode_ || mode == kWizardNone) {
    // If the session cannot begin, the record gets the previous mode back and the old pages stay
    // in place.
    if (app_.BeginConfigurationSession() != 0) {
      SetWizardMode(last_mode_);
      return 1;
    }
    last_mode_ = mode;
    w.wizard->write_back_found = 0;
    ConfigEngine &engine = *w.engine;
    // The index from which planned drives count as new: with 3 drives on the controller it is 3.
    // The modes that start a new configuration set it to 0 below.
    engine.pages.first_new_drive = app_.Link().m_LogicalDriveCount;
    // The pages behind the welcome page go.
    Activate(WizardPage::kWelcome);
    // Uses order_ before it is cleared, because its length tells which ids exist. Id 0, the
    // welcome page just made current, is not touched.
    for (size_t i = order_.size(); i > 0; --i) removePage(int(i));
    order_.clear();
    ExpandArrayInfo &x = w.wizard->expand;
    switch (mode) {
    case kWizardNewManual:
    case kWizardAssistedNew:
    case kWizardAutomaticNew:
      engine.pages.first_new_drive = 0;
      break;
    case kWizardExpandOld:
    case kWizardMigration:
    case kWizardClone:
    case kWizardMove:
      x.raid = 0x85;
      x.initialise = 1;
      x.added_count = 0;
      x.expansion_row_added = 0;
      w.wizard->expansion_started = 0;
      if (mode != kWizardExpandOld)
        if (CCardView *view = View()) view->Model().ReloadConfiguration(false);
      break;
    case kWizardExpandArray:
      if (CCardView *view = View()) view->Model().LoadPhysicalDevices();
      x.added_count = 0;
      x.expansion_row_added = 0;
      x.resulting_count = engine.read_arrays.arrays[0].drive_count;
      x.target_array = kNoTargetArray;
      w.wizard->expansion_started = 1;
      break;
    case kWizardDefragment:
    case kWizardAssistedExpand:
    case kWizardAutomaticExpand:
      // The array and drives chosen below, and the arrays the pages show,
      // are those the controller holds now (another client may have taken
      // a drive since the view read them).
      if (CCardView *view = View()) view->Model().LoadPhysicalDevices();
      break;
    default:
      break;
    }
    // Has to follow the reload of the physical devices above, and to precede LoadAssistDefaults,
    // which reads the expansion capacity worked out here.
    if (mode == kWizardAssistedExpand || mode == kWizardAutomaticExpand) ChooseAutomaticExpansion(w, app_.Link());
    // These range tests rely on the numeric order of the mode constants; a mode inserted between
    // them would be caught up in them.
    if (mode >= kWizardAssistedNew && mode <= kWizardAutomaticExpand) LoadAssistDefaults(mode);
    // LoadAssistDefaults sets the marks to 0, so setting them to 1 must come after it.
    if (mode >= kWizardAutomaticNew && mode <= kWizardAutomaticExpand) marks_.fill(1);
    if (!plan.finish_title.empty()) Page(WizardPage::kFinishPage)->setTitle(QString::fromStdString(plan.finish_title));
    order_ = plan.pages;
    shown_.clear();
    // Ids start at 1 behind the welcome page, matching the lookup in ActivePage.
    for (size_t i = 0; i < order_.size(); ++i) setPage(int(i + 1), Page(order_[i]));
    setWindowTitle(QString::fromStdString(plan.title));
  }
  // Passing through the disk arrays page runs its OnSetActive before the plan's first page is
  // shown.
  if (plan.activate_disk_arrays_first) Activate(WizardPage::kDrvGroupPage);
  Activate(plan.first);
  return 0;
}

void CRaidSheet::FollowDeviceScan() {
  // The plan stays as the user built it, but for drives an expansion added
  // that the controller no longer has free (they would be refused); the
  // drives the scan found or lost come and go among the unused ones.
  auto *arrays = dynamic_cast<CDrvGroupPage *>(Page(WizardPage::kDrvGroupPage));
  if (arrays && arrays->Logic()) arrays->Logic()->TakeOutLostDrives();
  if (CConfigEditor *editor = EditModel()) editor->TakeScannedDrives();
  for (WizardPage kind : {WizardPage::kLogDrvConf, WizardPage::kLogDrvConfRnd})
    if (shown_.count(kind) != 0)
      if (CRaidPage *page = Page(kind)) page->OnSetActive();
  // The panes' drives are the reloaded model's, not yet placed.
  if (arrays) arrays->Refresh();
  update();
  // The scan's box left the frame in front.
  raise();
  activateWindow();
}

// Without the capability bit, or when the information cannot be read, cache_line_kb_ keeps its
// value. The code is taken from the link's buffer, so the read has to succeed first.
void CRaidSheet::ReadCacheLineSize() {
  CServerConnection &link = app_.Link();
  if (!(link.m_CapabilityFlags & kCapabilityCacheLine) || link.GetControllerInfo() != 0) return;
  // The information's cache-line code; one outside 8 to 64 KB keeps the size.
  const uint8_t code = link.m_Buffer[proto::kNcmdData + kInfoCacheLineCode];
  // Code 5 gives 8 KB, while a code of 9 falls outside the range and changes nothing.
  if (code >= kFirstCacheLineCode && code <= kLastCacheLineCode)
    cache_line_kb_ = uint16_t(CServerConnection::DecodeSizeCode(code));
}

// Finds the capacity an automatic add could reach by really building that plan in the engine. The
// session begun afterwards drops the trial, and with it any plan made before, so call this before
// the user has planned anything. With no logical drives on the controller the answer is 0.
uint64_t CRaidSheet::GetAddCapacity() {
  const ControllerWorkspace w = Workspace();
  if (!w.complete() || app_.Link().m_LogicalDriveCount == 0) return 0;
  // A copy, so the full capacity share used for the trial does not reach the stored settings.
  AssistSettings trial = w.wizard->auto_settings;
  trial.capacity_share = 100;
  w.engine->BuildAutomaticConfiguration(app_.m_CurrentController, 0, kAssistedAdd, trial, 0);
  const uint64_t mb = w.engine->GetAutoConfigCapacity() >> kSizeShift;
  app_.BeginConfigurationSession();
  return mb;
}

// Collects the engine's figures, in MB where they are capacities, and lets the free function of
// the same name derive the answers from them. Needs a complete workspace, which SetMode has
// checked.
void CRaidSheet::LoadAssistDefaults(int mode) {
  const ControllerWorkspace w = Workspace();
  marks_.fill(0);
  app_.m_LastConfigurationFile.clear();
  ConfigEngine &engine = *w.engine;
  AssistContext c;
  c.mode = mode;
  c.free_drives = engine.CountUnusedDrives();
  c.unused_mb = engine.GetUnusedDriveCapacity() >> kSizeShift;
  // Asked for in the add modes alone, because the trial behind it restarts the session.
  if (mode == kWizardAssistedAdd || mode == kWizardAutomaticAdd) c.add_capacity_mb = GetAddCapacity();
  c.expansion_mb = w.wizard->expand.expansion_capacity >> kSizeShift;
  c.max_logical_drives = engine.MaxLogicalDrives();
  c.current_logical_drives = int(app_.Link().m_LogicalDriveCount);
  c.stripe_index = kStripeIndex64;
  c.cache_line_index = 0;
  c.background_init_support = background_init_support_;
  c.firmware_number = engine.GetFirmwareNumber();
  // The host:: prefix is needed: inside the class the member function hides the free one.
  answers_ = host::LoadAssistDefaults(w.wizard->auto_settings, c);
}

void CRaidSheet::ApplyConfiguration() { RunWizardCommit(*this); }

// A new page on each call, separate from the one in pages_, so the details dialog does not take a
// page away from the wizard.
CRaidPage *CRaidSheet::MakeDetailsPage() { return new CDrvGroupPage(*this, true); }

// Remembers the mode before the details dialog runs and writes it back afterwards, so whatever
// mode the dialog leaves in the record does not stay.
void CRaidSheet::ShowDetails() {
  const int mode = Mode();
  last_mode_ = mode;
  const bool automatic = mode >= kWizardAutomaticNew && mode <= kWizardAutomaticExpand;
  const std::string caption =
      std::string(automatic ? "Automatic Configuration" : "Assisted Configuration") + " (" + app_.m_ControllerLabel + ")";
  {
    // The inner block destroys the dialog before the mode is restored. Without an interaction
    // object it is built but not shown.
    CConfyraDetails details(caption, *this);
    if (app_.m_Interaction) app_.m_Interaction->RunDialog(details);
  }
  SetWizardMode(last_mode_);
}

} // namespace host
