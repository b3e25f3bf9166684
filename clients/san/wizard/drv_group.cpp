/*
 * Runs the wizard's page for grouping drives into arrays: it builds the windows and buttons, hands
 * mouse and key input to a DiskArraysLogic and repaints from the lists that object owns. The logic
 * reaches the sheet, the controller window and the message boxes through port functions set in the
 * constructor. OnSetActive fills the lists from the controller or from the engine's plan, as
 * ArraysPageRefresh asks, and then clears that request. OnKillActive stores the spares, and
 * CommitArrays sends the plan either to the array expansion or to the ordinary commit. The
 * engine's WizardState carries the mode and the refresh requests, so its fields must be set before
 * the page is activated.
 */
#include "clients/san/wizard/drv_group.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "clients/common/shell/context_help.h"
#include "clients/san/card/card_model.h"
#include "clients/san/card/card_window.h"
#include "clients/san/engine/capacity.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/wizard/config_commit.h"
#include "clients/san/wizard/drive_windows.h"
#include "clients/san/wizard/raid_sheet.h"

namespace san {
namespace {

// Pairs of a control id and its help context, closed by 0. Clear All and the three drawn windows
// share one context.
constexpr uint32_t kDrvGroupHelp[] = {454, 131920, 344, 131921, 483, 131922, 448, 131923, 2,   131924,
                                      452, 131925, 459, 131925, 393, 131925, 460, 131925, 0};

// The windows' sizes: eight rows of arrays with eight cells, two rows of
// unused drives, and the logical-drive list beside the arrays.
constexpr int kArrayWidth = DiskArrayList::kLabelWidth + 8 * DiskArrayList::kCellWidth + 3;
constexpr int kArrayHeight = 8 * 25 + 2;
constexpr int kUnusedHeight = 2 * UnusedDriveList::kRowHeight + 2;
constexpr int kLogDrvWidth = 150;

// Null when no controller window is open or the window is of another kind; callers have to test
// for it.
CCardSplitter *ControllerWindow() { return dynamic_cast<CCardSplitter *>(App().m_pControllerWnd.data()); }

// The assisted and details modes are not included; ApplyModeButtons tests for them separately.
bool IsExpansionMode(int mode) {
  return mode == kWizardExpand || mode == kWizardAddLogicalDrive || mode == kWizardCapacityExpansion;
}

} // namespace

CellGrid ControllerCells() {
  const ControllerDescription &d = TheControllerDescription();
  return {DeviceCells(), d.ChannelCount, d.TargetsPerChannel, kMaxCellTargets};
}

// Lists the members of the controller's arrays in order. The count is limited to the records
// really held, so a count larger than the table does not read past its end.
std::vector<std::vector<CDiskItem>> ControllerArrays() {
  const CServerConnection &link = App().Connection();
  std::vector<std::vector<CDiskItem>> out;
  const size_t count = std::min<size_t>(link.m_DiskArrayCount, link.m_DiskArrays.size());
  for (size_t a = 0; a < count; ++a) {
    const DiskArrayRecord &array = link.m_DiskArrays[a];
    std::vector<CDiskItem> members;
    for (size_t m = 0; m < std::min<size_t>(array.member_count, array.members.size()); ++m) {
      const ArrayMemberRecord &r = array.members[m];
      CDiskItem item;
      // An address outside the cell grid must not reach DeviceCell. Such a member stays in the
      // list as a default item with its channel and target, so that the members after it keep
      // their positions.
      if (r.channel < kMaxCellChannels && r.target < kMaxCellTargets) item = DeviceCell(r.channel, r.target);
      item.channel = r.channel;
      item.target = r.target;
      members.push_back(item);
    }
    out.push_back(members);
  }
  return out;
}

// Describes where each defined logical drive lies, for working out the free space of an array.
// Drives without spans are skipped, but the others keep their index in the controller's table as
// their number.
std::vector<ControllerDriveSpan> ControllerDriveSpans() {
  const CServerConnection &link = App().Connection();
  std::vector<ControllerDriveSpan> out;
  for (size_t n = 0; n < link.m_LogicalDrives.size(); ++n) {
    const common::LogicalDriveRecord &d = link.m_LogicalDrives[n];
    if (d.span_count == 0) continue;
    const uint32_t first = d.span_arrays[0];
    // Members per array, not in total: 6 members over 2 spans give 3.
    const int members = d.span_count ? d.member_count / d.span_count : 0;
    out.push_back({uint32_t(n), uint8_t(first), d.span_count, d.raid, members, d.size});
  }
  return out;
}

// The order matters: the ports are filled first, then moved into the logic, and the windows come
// after the logic because they keep references to its lists.
CDrvGroup::CDrvGroup(CRaidSheet &sheet, bool view_only_flag)
    : CWizardPage(sheet, "CDrvGroup", "2. Disk Arrays"), view_only(view_only_flag) {
  ConfigEngine &e = App().Engine();
  const ControllerDescription &d = TheControllerDescription();
  DiskArraysPorts ports;
  ports.enable_apply = [this](bool on) { Sheet().EnableApply(on); };
  // The logical-drives page is looked up at the time of the call, because which page takes that
  // part depends on the pages the sheet is showing. Without one, nothing happens.
  ports.reset_logical_plan = [this] {
    if (CLogicalDrivesPage *page = LogicalPage()) page->ResetPlan();
  };
  // The list and the engine's copy of the logical drives are refreshed together so that both
  // describe the same drives. Without a controller window both stay as they are.
  ports.load_controller_drives = [](LogicalDriveList &list) {
    CCardSplitter *window = ControllerWindow();
    if (!window) return;
    list.LoadFromControllerView(window->cardView->Model().ldItems, TheControllerDescription().ControllerLogicalDriveCount);
    window->CopyLogicalDrivesToEngine();
  };
  ports.take_back_expansion_drive = [this] {
    if (CLogicalDrivesPage *page = LogicalPage()) page->TakeBackLastDrive();
  };
  ports.show_message = [](const std::string &text) { App().ShowBox(text, plat::BoxIcon::Warning); };
  ports.translate = [](const CDiskItem &item) {
    return App().Connection().TranslatePhysDevToRaidDev(item.channel, item.target);
  };
  ports.ask_larger_drives = [] {
    return App().ShowBox(kLargerDrivesText, plat::BoxIcon::Question, plat::BoxButtons::OkCancel) == plat::IDOK;
  };
  ports.init_engine = [](uint8_t controller) { App().Engine().InitConfigurationEngine(controller); };
  logic_ = std::make_unique<DiskArraysLogic>(e, d.MaxDrivesPerArray, d.MaxArrays, std::move(ports));
  // Above eight drives an array needs two lines of cells, so the window holds four rows of 49
  // pixels (198 in all) instead of eight rows of 25 (202).
  const int array_height = d.MaxDrivesPerArray > 8 ? 4 * 49 + 2 : kArrayHeight;

  auto *grid = new QGridLayout;
  grid->setHorizontalSpacing(4);
  auto *arrays_label = Label("&Disk Arrays (MB):");
  auto *logical_label = Label("Logical Drives (MB):");
  auto *unused_label = Label("&Unused Disk Drives (MB):");
  arrayWnd = new CArrayWnd(logic_->arrays, this);
  arrayWnd->setFixedSize(kArrayWidth, array_height);
  logDrvWnd = new CLogDrvWnd(logic_->logical, this);
  logDrvWnd->setFixedSize(kLogDrvWidth, array_height);
  unusedWnd = new CUnusedDrvWnd(logic_->unused, this);
  unusedWnd->setFixedHeight(kUnusedHeight);
  arrays_label->setBuddy(arrayWnd);
  unused_label->setBuddy(unusedWnd);
  grid->addWidget(arrays_label, 0, 0, 1, 2);
  grid->addWidget(logical_label, 0, 2, 1, 2);
  grid->addWidget(arrayWnd, 1, 0);
  grid->addWidget(arrayWnd->bar, 1, 1);
  grid->addWidget(logDrvWnd, 1, 2);
  grid->addWidget(logDrvWnd->bar, 1, 3);
  grid->addWidget(unused_label, 2, 0, 1, 4);
  grid->addWidget(unusedWnd, 3, 0, 1, 3);
  grid->addWidget(unusedWnd->bar, 3, 3);
  grid->setColumnStretch(4, 1);

  auto *buttons = new QHBoxLayout;
  auto button = [&](const char *text, int id) {
    auto *b = Named(new QPushButton(text, this), id);
    // With auto-default on, Enter in a dialog could click one of these buttons by accident.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  add_array_ = button("&Add Array", 344);
  make_spare_ = button("Make &Spare", 454);
  clear_all_ = button("&Clear All", 452);
  save_ = button("Save to File", 448);
  save_->hide();
  save_->setEnabled(false);
  buttons->addStretch();
  grid->addLayout(buttons, 4, 0, 1, 5);
  grid->setRowStretch(5, 1);
  apply_ = Named(new QPushButton("A&pply", this), 483);
  apply_->setAutoDefault(false);
  apply_->hide();
  AddButtons(true, true, apply_);
  // The grid goes above the button row, and its stretch of 1 lets it take the spare height.
  static_cast<QBoxLayout *>(layout())->insertLayout(0, grid, 1);
  cancel_ = findChild<QPushButton *>("idc2");
  if (view_only) {
    // In the Details sheet the page closes the sheet it is shown in.
    cancel_->disconnect();
    connect(cancel_, &QPushButton::clicked, this, [this] { window()->close(); });
    for (const char *id : {"idc392", "idc383"})
      if (auto *b = findChild<QPushButton *>(id)) b->hide();
  } else {
    // This is added to what Cancel already does: the mark for a targeted new array must not
    // outlive a cancelled wizard.
    connect(cancel_, &QPushButton::clicked, this, [] { App().Engine().Wizard().NewArrayTargeted = 0; });
  }

  connect(add_array_, &QPushButton::clicked, this, [this] {
    // AddArray's result says whether another array may be added. Setting top to its own value
    // leaves the scroll position alone but recomputes the bar for the new number of rows.
    add_array_->setEnabled(logic_->AddArray());
    arrayWnd->Apply(logic_->arrays.SetTop(logic_->arrays.top));
    RepaintWindows();
  });
  connect(make_spare_, &QPushButton::clicked, this, [this] {
    logic_->ToggleHotSpares();
    // The caption returns to its adding form after a toggle; mouseReleaseEvent sets it again for
    // the next drive pressed.
    make_spare_->setText("Make &Spare");
    RepaintWindows();
  });
  connect(clear_all_, &QPushButton::clicked, this, [this] { ClearAll(); });
  connect(apply_, &QPushButton::clicked, this, [this] { CommitArrays(*this, logic_->logical.count); });
  connect(save_, &QPushButton::clicked, this, [] { App().PostCommand(cmd::kSaveConfiguration); });
  // The labels' mnemonics are the page's Alt+U and Alt+D: each puts the
  // focus mark on its window's first drive as well as the keyboard focus.
  // (A shortcut of the page's own for the same keys would make both
  // ambiguous, and the mark would never move.)
  unused_label->installEventFilter(this);
  arrays_label->installEventFilter(this);
  unused_label_ = unused_label;
  arrays_label_ = arrays_label;
  new common::ContextHelp(this, kDrvGroupHelp,
                          [](const plat::HelpRequest &request) { return App().DoWinHelp(request); });
}

CDrvGroup::~CDrvGroup() = default;

// Two sheet pages can hold the logical drives. A page may exist without being part of the current
// sequence, so the one found in Shown() is returned, or null if neither is there.
CLogicalDrivesPage *CDrvGroup::LogicalPage() const {
  for (WizardPage p : {WizardPage::kLogDrvConf, WizardPage::kLogDrvConfRnd})
    if (auto *page = dynamic_cast<CLogicalDrivesPage *>(Sheet().Page(p))) {
      const auto &shown = Sheet().Shown();
      if (std::find(shown.begin(), shown.end(), p) != shown.end()) return page;
    }
  return nullptr;
}

// Starts from a common state and then takes buttons away according to the mode, so it can run
// again after the mode has changed. The view-only step comes last because it overrides whatever
// the mode has shown.
void CDrvGroup::ApplyModeButtons() {
  const int mode = App().Engine().Wizard().wizard_mode;
  for (QPushButton *b : {add_array_, make_spare_, clear_all_}) b->show();
  apply_->hide();
  save_->setEnabled(true);
  if (IsExpansionMode(mode) || mode == kWizardAssistedExpand || mode == kWizardExpandDetails) {
    for (QPushButton *b : {add_array_, make_spare_, clear_all_}) b->hide();
    save_->setEnabled(false);
  }
  switch (mode) {
  // Existing arrays are part of the plan in these two modes, so the button that clears everything
  // is not offered.
  case kWizardEdit:
  case kWizardAdd: clear_all_->hide(); break;
  case kWizardExpand:
  case kWizardAddLogicalDrive: apply_->setEnabled(false); break;
  // An opened configuration can be applied as it stands, but its arrays cannot be altered with the
  // buttons.
  case kWizardOpenConfiguration:
    apply_->show();
    apply_->setEnabled(true);
    for (QPushButton *b : {add_array_, make_spare_, clear_all_}) b->hide();
    break;
  case kWizardCapacityExpansion:
    apply_->show();
    apply_->setEnabled(true);
    break;
  case kWizardExpandDetails: apply_->setEnabled(true); break;
  default: break;
  }
  if (view_only) {
    for (QPushButton *b : {add_array_, make_spare_, clear_all_, apply_}) b->hide();
    cancel_->setText("Close");
  }
}

// Reads the controller's state into the page's lists and the engine. The arrays are stored in the
// engine before ReapplyDiskArrays and LoadConfigurationForEdit run, and the drive spans come last,
// ready for the free-size calculation in OnSetActive. Without a controller window the
// logical-drive list is not reloaded.
void CDrvGroup::LoadFromController() {
  ConfigEngine &e = App().Engine();
  WizardState &w = e.Wizard();
  DiskArraysLogic &l = *logic_;
  l.arrays.LoadFromController(ControllerArrays());
  l.arrays.StoreToEngine(e.DriveGroups());
  if (CCardSplitter *window = ControllerWindow()) {
    l.logical.LoadFromControllerView(window->cardView->Model().ldItems,
                                     TheControllerDescription().ControllerLogicalDriveCount);
    window->CopyLogicalDrivesToEngine();
  }
  l.unused.LoadFromCells(ControllerCells(), w.wizard_mode);
  const uint8_t controller = uint8_t(App().m_nController.load());
  e.ReapplyDiskArrays(controller);
  e.LoadConfigurationForEdit(controller, kEditNewOnRead);
  l.controller_drives = ControllerDriveSpans();
}

// Shows the logical drive an expansion will create as a highlighted last row. It does nothing
// unless create_new is set, and it reads free_size, drive_count_after and the new drive's RAID
// value, so these must be settled first.
void CDrvGroup::AppendExpansionDrive() {
  WizardState &w = App().Engine().Wizard();
  const ExpandArrayInfo &x = w.expand;
  if (!x.create_new) return;
  CLogDrvItem item;
  const uint32_t members = uint32_t(x.drive_count_after);
  // The RAID overhead is taken off before the shift, so rounding happens once. Shifting by 11
  // divides by 2048 and turns 512-byte blocks into megabytes: 204800 blocks become 100.
  item.logical_size = PhysToLogCapacity(x.free_size, x.new_drive_raid & common::kRaidCodeMask, members) >> 11;
  item.physical_size = x.free_size >> 11;
  item.raid = x.new_drive_raid & common::kRaidCodeMask;
  // The write-back flag shares a value with the RAID code, so it is split off here and masked out
  // of item.raid above.
  item.write_back = (x.new_drive_raid & common::kWriteBackBit) ? 1 : 0;
  item.number = x.new_drive_id;
  item.state = kLdOnline;
  item.highlight = 1;
  item.spans.fill(kSpanEnd);
  logic_->logical.Append(item);
}

// Prepares the page each time it is shown. The buttons are set for the mode first, then the lists
// are loaded as requested, and the layout and scroll bars follow once the lists are final.
void CDrvGroup::OnSetActive() {
  CWizardPage::OnSetActive();
  activated_ = true;
  CClientApp &app = App();
  // On an abort the refresh request is left uncleared and no list is touched. The view-only page
  // skips this test.
  if (!view_only && app.AbortWizardOnDriveFailure()) return;
  ConfigEngine &e = app.Engine();
  WizardState &w = e.Wizard();
  DiskArraysLogic &l = *logic_;
  ApplyModeButtons();
  l.add_default_spares = app.settings.add_default_hot_spare != 0;
  // This has to follow ApplyModeButtons, which may have disabled the button.
  if (w.LdPageRefresh != 0 && w.LdPageRefresh != 3) apply_->setEnabled(true);
  switch (w.ArraysPageRefresh) {
  case 1:
    // Rebuilds the page from the engine's plan. The unused list leaves out drives that are in a
    // group or set as spares, so that no drive appears twice.
    l.arrays.DeleteAll();
    l.arrays.LoadFromEngine(e.DriveGroups(), ControllerCells());
    l.logical.LoadFromEngine(e.LogicalDriveEntries(), w.ExistingLogicalDriveCount);
    l.unused.LoadFromCellsOutsideGroups(ControllerCells(), e.DriveGroups(), e.Spares());
    break;
  case 3:
    // A full reload needs both pages' requests to be 3; otherwise the lists stay as they are.
    if (w.LdPageRefresh != 3) break;
    LoadFromController();
    if (w.wizard_mode == kWizardNew) {
      // A new configuration also loads the controller first, then clears the lists and starts from
      // empty arrays.
      ClearAll();
    } else if (w.wizard_mode == kWizardAssistedExpand || w.wizard_mode == kWizardExpandDetails) {
      // The proposal of an assisted or automatic expansion, shown read only.
      const bool choose = w.wizard_mode == kWizardExpandDetails;
      // Both modes go on as kWizardExpandDetails, so the earlier mode has to be remembered in
      // choose before this line overwrites it.
      w.wizard_mode = kWizardExpandDetails;
      if (choose) l.ChooseArrayToExpand();
      l.AddExpansionDrivesAutomatically();
      if (choose) {
        ExpandArrayInfo &x = w.expand;
        // The free size depends on the drive count after expansion, so it is computed once the
        // drives have been added. The remainder keeps the subscript below kMaxArrays whatever
        // chosen_array holds.
        x.free_size = ExpansionFreeSize(x.member_size[x.chosen_array % kMaxArrays], x.drive_count_after,
                                        x.chosen_array, l.controller_drives);
        x.new_drive_size = x.free_size;
        x.create_new = 1;
        x.initialise = 1;
      }
      w.LdPageRefresh = 7;
      // Must come after the block above, which sets create_new and free_size for the details mode.
      AppendExpansionDrive();
      apply_->setEnabled(true);
    }
    break;
  case 4: l.logical.LoadFromEngine(e.LogicalDriveEntries(), w.ExistingLogicalDriveCount); break;
  default: break;
  }
  logDrvWnd->Relayout();
  unusedWnd->Relayout();
  make_spare_->setEnabled(!l.unused.items.empty());
  arrayWnd->Apply(l.arrays.SetTop(0));
  // Clearing the request means that coming back to the page without a new one keeps the user's
  // lists.
  w.ArraysPageRefresh = 0;
  add_array_->setEnabled(l.arrays.Count() < TheControllerDescription().MaxArrays);
  RepaintWindows();
}

// Leaving the page is not refused. The spares are written to the engine here, except from the
// view-only page, which must not alter the plan.
bool CDrvGroup::OnKillActive() {
  if (!view_only) logic_->StoreSpares();
  return true;
}

// Used by the button and when a new configuration is started. The drives released by the logic
// change the unused list, so it is laid out again and Make Spare is enabled only if the list has
// items.
void CDrvGroup::ClearAll() {
  logic_->ClearAll();
  add_array_->setEnabled(true);
  unusedWnd->Relayout();
  make_spare_->setEnabled(!logic_->unused.items.empty());
  arrayWnd->Apply(logic_->arrays.SetTop(0));
  RepaintWindows();
}

// Sends the plan on behalf of page, whose sheet the commit works on; count is the number of
// planned logical drives.
void CDrvGroup::CommitArrays(CWizardPage &page, int count) {
  WizardState &w = App().Engine().Wizard();
  const bool online = w.wizard_mode == kWizardAddLogicalDrive || w.wizard_mode == kWizardCapacityExpansion;
  // activated_ tells the logic whether this page has been shown, since its lists are filled in
  // OnSetActive and not before.
  logic_->PrepareCommit(count, online || activated_);
  if (online) {
    // An expansion without an added drive would send nothing: the user
    // hears it before any question, and the wizard stays.
    if (w.expand.new_drive_count <= 0 || w.expand.chosen_array == kNoArray) {
      App().ShowBox(kNothingToExpandText, plat::BoxIcon::Warning);
      return;
    }
    ConfirmExpandArray(page);
    return;
  }
  // The controller's drives are kept only if there were arrays at load and none of its logical
  // drives has left the plan: with 3 on the controller, 3 existing ones give keep 1, while 2 give
  // 0.
  const bool keep = w.ArraysAtLoad != 0 &&
                    w.ExistingLogicalDriveCount == TheControllerDescription().ControllerLogicalDriveCount;
  ApplyConfiguration(page, keep ? 1 : 0, count);
}

void CDrvGroup::RepaintWindows() {
  unusedWnd->update();
  arrayWnd->update();
  logDrvWnd->update();
}

// Catches a label's mnemonic before the label can pass the focus to its buddy. Returning true ends
// the event here, so FocusWindow alone moves the focus, and only if the logic accepted the key.
bool CDrvGroup::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Shortcut && (watched == unused_label_ || watched == arrays_label_)) {
    const PageKey key = watched == unused_label_ ? PageKey::kAltU : PageKey::kAltD;
    if (logic_->OnKeyDown(key, logic_->focus_window)) FocusWindow();
    RepaintWindows();
    return true;
  }
  return CWizardPage::eventFilter(watched, event);
}

// The logical-drive window takes no keyboard focus, so for it, or for no window, the focus stays
// where it is.
void CDrvGroup::FocusWindow() {
  if (logic_->focus_window == PageWindow::kUnused) unusedWnd->setFocus();
  else if (logic_->focus_window == PageWindow::kArrays) arrayWnd->setFocus();
}

// Finds the window under a point given in page coordinates and converts the point to that window's
// own. Outside the three windows local is left unchanged, so callers pass a point that starts at
// 0, 0.
PageWindow CDrvGroup::WindowAt(QPoint point, QPoint &local) const {
  for (auto [window, kind] : {std::pair<QWidget *, PageWindow>{unusedWnd, PageWindow::kUnused},
                              {arrayWnd, PageWindow::kArrays},
                              {logDrvWnd, PageWindow::kLogical}})
    if (window->geometry().contains(point)) {
      local = window->mapFrom(this, point);
      return kind;
    }
  return PageWindow::kNone;
}

void CDrvGroup::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return CWizardPage::mousePressEvent(event);
  QPoint local;
  const PageWindow window = WindowAt(event->position().toPoint(), local);
  logic_->Press(window, local.x(), local.y());
  // The frame is shown only when the press hit a drive, not the empty ground of the window.
  unusedWnd->pressed_frame = window == PageWindow::kUnused && logic_->unused_pressed >= 0;
  // Override cursors form a stack in Qt. The flag makes sure that one is pushed per drag, to match
  // the single restore on release.
  if (logic_->Dragging() && !dragging_cursor_) {
    QApplication::setOverrideCursor(Qt::SizeAllCursor);
    dragging_cursor_ = true;
  }
  RepaintWindows();
}

void CDrvGroup::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return CWizardPage::mouseReleaseEvent(event);
  QPoint local;
  const QPoint point = event->position().toPoint();
  const PageWindow window = WindowAt(point, local);
  // The position relative to the arrays is passed as well, whichever window is under the pointer.
  // It can be negative or beyond the window's size when the drop is outside.
  const QPoint in_arrays = arrayWnd->mapFrom(this, point);
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  logic_->Release(window, local.x(), local.y(), in_arrays.x(), in_arrays.y(), ctrl);
  if (dragging_cursor_) {
    QApplication::restoreOverrideCursor();
    dragging_cursor_ = false;
  }
  // The caption follows the drive just clicked: Remove if pressing the button would take its spare
  // mark away, Make otherwise. Releases elsewhere leave it alone.
  if (window == PageWindow::kUnused && logic_->unused_pressed >= 0)
    make_spare_->setText(logic_->spare_button_removes ? "Remove &Spare" : "Make &Spare");
  unusedWnd->pressed_frame = false;
  // The release may have moved drives into or out of the unused list, so its layout and the spare
  // button are brought up to date before repainting.
  unusedWnd->Relayout();
  make_spare_->setEnabled(!logic_->unused.items.empty());
  FocusWindow();
  RepaintWindows();
}

// Qt sends this event in place of the second press, so Press does not run for it. The logic needs
// just the window; it works without the position.
void CDrvGroup::mouseDoubleClickEvent(QMouseEvent *event) {
  QPoint local;
  logic_->DoubleClick(WindowAt(event->position().toPoint(), local));
}

// Keys without a mapping still go to the logic as kOther; what it declines goes on to the base
// class, so the page's ordinary key handling keeps working.
void CDrvGroup::keyPressEvent(QKeyEvent *event) {
  PageKey key = PageKey::kOther;
  switch (event->key()) {
  case Qt::Key_Space: key = PageKey::kSpace; break;
  case Qt::Key_Left: key = PageKey::kLeft; break;
  case Qt::Key_Right: key = PageKey::kRight; break;
  case Qt::Key_Up: key = PageKey::kUp; break;
  case Qt::Key_Down: key = PageKey::kDown; break;
  case Qt::Key_Insert: key = PageKey::kInsert; break;
  case Qt::Key_Delete: key = PageKey::kDelete; break;
  default: break;
  }
  // The focus is read from the widgets themselves, because Tab can move it without the logic being
  // told.
  PageWindow focus = PageWindow::kNone;
  if (unusedWnd->hasFocus()) focus = PageWindow::kUnused;
  if (arrayWnd->hasFocus()) focus = PageWindow::kArrays;
  if (!logic_->OnKeyDown(key, focus)) return CWizardPage::keyPressEvent(event);
  // An accepted key may have moved a drive, so the unused list is laid out again, as after a mouse
  // release.
  unusedWnd->Relayout();
  make_spare_->setEnabled(!logic_->unused.items.empty());
  RepaintWindows();
}

} // namespace san
