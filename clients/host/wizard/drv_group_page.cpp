/*
 * Draws the Disk Arrays page and passes mouse, key and button input to a DiskArraysEditing object,
 * logic_, which edits the plan held by the configuration editor. StartLogic creates that object on
 * first use and again when the wizard mode changes; until then input is ignored and the panes show
 * only their background. After an edit Refresh lays out the panes, updates the buttons and
 * schedules a repaint. The layout stores rectangles in the drives and arrays, and painting follows
 * them, so a change to the plan needs a new layout before it is drawn. A read-only page runs the
 * same layout and painting but takes no edits.
 */
#include "clients/host/wizard/drv_group_page.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/host/card/card_view.h"
#include "clients/host/card/scroll_steps.h"
#include "clients/host/engine/array_extent_map.h"
#include "clients/host/engine/capacity.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/wizard_modes.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/bitmaps.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/wizard/raid_sheet.h"
#include "clients/platform/window_messages.h"

namespace host {
namespace {

const QColor kPaneGrey(0xC0, 0xC0, 0xC0);
const QColor kFrameGrey(0x80, 0x80, 0x80);
constexpr int kSelectedArrayLabel = 759;
// At this number of logical drives PaintUnusedSpace keeps Apply off.
constexpr int kLogicalDriveLimit = 32;
constexpr uint32_t kSaveConfigurationCommand = 32840;
constexpr const char *kUnusedLabelOlder = "&Unused Disk Drives (MB):";             // 3006
constexpr const char *kUnusedLabelNewer = "&Unused Disk Drives/Global Hot Spares (MB):"; // 3007

// Help of the page's controls (launcher/kiv2cl_help.def).
constexpr uint32_t kHelpDiskArrays = 0x000200D9;
// The spare and clear buttons have different numbers on older and newer controllers (454 or 455,
// 452 or 453), so both sets are listed.
constexpr uint32_t kDiskArraysHelp[] = {459, kHelpDiskArrays, 393, kHelpDiskArrays, 460, kHelpDiskArrays,
                                        344, kHelpDiskArrays, 454, kHelpDiskArrays, 452, kHelpDiskArrays,
                                        345, kHelpDiskArrays, 455, kHelpDiskArrays, 453, kHelpDiskArrays,
                                        483, kHelpDiskArrays, 0,   0};

QScrollBar *Bar(int id, QWidget *parent) {
  auto *bar = new QScrollBar(Qt::Vertical, parent);
  bar->setObjectName(QString("idc%1").arg(id));
  bar->hide();
  return bar;
}

// Grey above and left, white below and right make the area look pressed in. QRect's right() and
// bottom() are the last pixels inside it, so the frame stays within r.
void SunkenFrame(QPainter &p, const QRect &r) {
  p.setPen(kFrameGrey);
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom());
  p.setPen(Qt::white);
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

// Sets both font and pen, so a caller that wants another colour must set its pen after this call,
// as PaintArrays does.
void Choose(QPainter &p, const ItemFonts &fonts, bool shared) {
  p.setFont(shared ? fonts.highlight : fonts.normal);
  p.setPen(shared ? QColor::fromRgb(kHighlightRgb) : QColor(Qt::black));
}

QFont SmallSans() {
  QFont f("Sans Serif");
  f.setPixelSize(10);
  return f;
}

// The modes in which StartLogic hides the buttons that add, delete and clear arrays or make
// spares.
bool ExpansionOrDefragment(int mode) {
  return mode == kWizardExpandOld || mode == kWizardAssistedExpand || mode == kWizardDetailsExpansion ||
         mode == kWizardExpandArray || mode == kWizardDefragment;
}

} // namespace

// ---- Panes ----

CDrvGroupPane::CDrvGroupPane(CDrvGroupPage &page, DiskArraysPane kind, int id)
    : QWidget(&page), page_(page), kind_(kind) {
  setObjectName(QString("idc%1").arg(id));
  // Only the unused drives and the arrays handle keys, so the other panes never take the focus.
  setFocusPolicy(kind == DiskArraysPane::kUnused || kind == DiskArraysPane::kArrays ? Qt::ClickFocus : Qt::NoFocus);
}

void CDrvGroupPane::paintEvent(QPaintEvent *) {
  QPainter p(this);
  page_.PaintPane(*this, p);
}

void CDrvGroupPane::mousePressEvent(QMouseEvent *event) {
  // Positions travel in global coordinates: Qt sends the release to the pane that took the press,
  // even with the pointer over another one, and PaneAt must find the pane under the pointer.
  if (event->button() == Qt::LeftButton) page_.PressAt(event->globalPosition().toPoint());
}

void CDrvGroupPane::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton)
    page_.ReleaseAt(event->globalPosition().toPoint(), (event->modifiers() & Qt::ControlModifier) != 0);
}

void CDrvGroupPane::focusInEvent(QFocusEvent *event) {
  // Alt+U and Alt+D reach the panes through their labels.
  if (event->reason() == Qt::ShortcutFocusReason) page_.ShortcutFocus(kind_);
  QWidget::focusInEvent(event);
}

void CDrvGroupPane::keyPressEvent(QKeyEvent *event) {
  // A key the page does not use goes on to the base class, which lets Qt offer it to the parent.
  if (!page_.Key(event)) QWidget::keyPressEvent(event);
}

CLdIconStatic::CLdIconStatic(bool newer, QWidget *parent) : QWidget(parent), newer_(newer) {
  setFixedSize(31, 16);
}

void CLdIconStatic::Set(bool is_new, bool selected) {
  new_ = is_new;
  selected_ = selected;
  update();
}

// Selection wins over new, and older controllers do not show new at all. A new, selected drive
// gives 781 on a newer controller and 257 on an older one, so 257 means new on the one and
// selected on the other.
int CLdIconStatic::BitmapId() const {
  if (newer_) return selected_ ? 781 : (new_ ? 257 : 229);
  return selected_ ? 257 : 229;
}

void CLdIconStatic::paintEvent(QPaintEvent *) {
  QPainter p(this);
  DrawBitmapResource(p, BitmapId(), (width() - 31) / 2, 0, 31, 16);
}

// ---- The page ----

CDrvGroupPage::CDrvGroupPage(CRaidSheet &sheet, bool read_only)
    : CRaidPage(sheet, "CDrvGroupPage", read_only ? "Details" : "2. Disk Arrays"), read_only_(read_only) {
  // newer_ and editor_ must be set before Build, which picks control numbers, captions and pane
  // sizes from them.
  newer_ = sheet.Newer609();
  editor_ = sheet.EditModel();
  if (CCardView *view = sheet.View())
    fonts_ = view->Fonts().device;
  else
    fonts_ = MakeItemFonts(11);
  Build();
  InstallHelp(kDiskArraysHelp);
  // The Details sheet shows the plan as it is: laid out, never edited.
  if (read_only_ && editor_ && sheet.Workspace().complete()) {
    // StartLogic makes the editing buttons visible, so HideEditing has to come after it. Storing
    // the mode keeps OnSetActive from building the logic a second time.
    StartLogic();
    last_mode_ = sheet.Mode();
    HideEditing();
    Refresh();
  }
}

CDrvGroupPage::~CDrvGroupPage() = default;

// Creates the controls once; what depends on the mode is left to StartLogic. Pane sizes are fixed
// here from the geometry, with 8 drives per array when there is no editor.
void CDrvGroupPage::Build() {
  const DiskArrayGeometry g(newer_, editor_ ? editor_->MaxArrayDrives() : 8);
  unused_ = new CUnusedDrivePane(*this);
  arrays_ = new CDiskArrayPane(*this);
  logical_ = new CLogDrvPane(*this);
  space_ = new CUnusedSpacePane(*this);
  arrays_bar_ = Bar(173, this);
  logical_bar_ = Bar(168, this);
  unused_bar_ = Bar(1669, this);
  const int bar_width = arrays_bar_->sizeHint().width();
  const int pane_width = kMemberAreaLeft + g.drives_per_row * kDriveCellWidth + 4;
  arrays_->setFixedSize(pane_width, g.arrays_per_view * g.band_height + 3);
  unused_->setFixedSize(pane_width + bar_width, 2 * kUnusedRowHeight + 3);
  // As tall as the two left panes together, plus 24 pixels for the label and gaps between them.
  logical_height_ = arrays_->height() + unused_->height() + 24;
  logical_->setFixedSize(std::max(QFontMetrics(font()).averageCharWidth() * 26, 190), logical_height_);
  // Six rows, one for each text line that PaintUnusedSpace draws.
  space_->setFixedSize(logical_->width() + bar_width, 6 * kLogicalRowHeight + 6);
  space_->hide();

  auto pane_with_bar = [](QWidget *pane, QScrollBar *bar) {
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(pane);
    row->addWidget(bar);
    row->addStretch();
    return row;
  };
  auto *grid = new QGridLayout;
  grid->setVerticalSpacing(2);
  auto *arrays_label = new QLabel("&Disk Arrays (MB):", this);
  // The & in the caption and the buddy make Alt+D focus the pane with the shortcut reason, which
  // focusInEvent looks for; the unused pane's label does the same for Alt+U.
  arrays_label->setBuddy(arrays_);
  grid->addWidget(arrays_label, 0, 0);
  grid->addLayout(pane_with_bar(arrays_, arrays_bar_), 1, 0);
  auto *unused_label = new QLabel(newer_ ? kUnusedLabelNewer : kUnusedLabelOlder, this);
  unused_label->setObjectName("idc2552");
  unused_label->setBuddy(unused_);
  grid->addWidget(unused_label, 2, 0);
  grid->addLayout(pane_with_bar(unused_, unused_bar_), 3, 0);
  // The unused pane's bar sits over its right edge.
  unused_bar_->setParent(unused_);
  logical_label_ = new QLabel("Logical Drives (MB):", this);
  logical_label_->setObjectName("idc432");
  grid->addWidget(logical_label_, 0, 1);
  auto *right = new QVBoxLayout;
  right->setSpacing(2);
  right->addLayout(pane_with_bar(logical_, logical_bar_));
  space_label_ = new QLabel("Array Space:", this);
  space_label_->setObjectName("idc433");
  space_label_->hide();
  right->addWidget(space_label_);
  right->addWidget(space_);
  right->addStretch();
  // Spans grid rows 1 to 3, beside the arrays pane, the unused label and the unused pane.
  grid->addLayout(right, 1, 1, 3, 1);
  grid->setColumnStretch(2, 1);
  Body()->addLayout(grid);
  Body()->addStretch();

  auto *add = AddButton("&Add Array", 344);
  // Created with the remove caption so that its width can be measured before the make caption
  // replaces it.
  auto *spare_button = AddButton(kRemoveSpareText, newer_ ? 455 : 454);
  // Room for either caption.
  spare_button->setMinimumWidth(spare_button->sizeHint().width());
  spare_button->setText(kMakeSpareText);
  make_spare_ = spare_button;
  auto *remove = AddButton("&Delete Array", 345);
  clear_all_ = AddButton("&Clear All", newer_ ? 453 : 452);
  auto *save = AddButton("Save to File", 448);
  save->hide();
  save->setEnabled(false);
  remove->hide();
  Buttons()->addStretch();
  auto *apply = AddButton("A&pply", 483);
  connect(add, &QPushButton::clicked, this, [this] { OnCommand(&DiskArraysEditing::AddArray); });
  connect(static_cast<QPushButton *>(make_spare_), &QPushButton::clicked, this,
          [this] { OnCommand(&DiskArraysEditing::MakeSpare); });
  connect(remove, &QPushButton::clicked, this, [this] { OnCommand(&DiskArraysEditing::DeleteArray); });
  connect(static_cast<QPushButton *>(clear_all_), &QPushButton::clicked, this,
          [this] { OnCommand(&DiskArraysEditing::ClearAll); });
  connect(save, &QPushButton::clicked, this, [this] { Sheet().App().m_Commands.Run(kSaveConfigurationCommand); });
  connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
  if (!read_only_) AddNavigation(true, true);
  else
    connect(AddButton("Cancel", 2), &QPushButton::clicked, this, [this] {
      // The Details sheet runs modally over the wizard, which owns it:
      // Close ends the Details sheet; closing the wizard would delete the
      // sheet while it still runs.
      if (auto *details = qobject_cast<QDialog *>(window()); details && details != &Sheet()) details->reject();
    });

  // position points to a member of this page, so it stays valid as long as the connection does.
  auto scrolled = [this](QScrollBar *bar, int *position) {
    connect(bar, &QScrollBar::valueChanged, this, [this, position](int value) {
      *position = value;
      // The new first row changes which drives have a rectangle, so the layout must run before the
      // repaint.
      LayOutPanes();
      update();
      for (QWidget *w : std::initializer_list<QWidget *>{unused_, arrays_, logical_}) w->update();
    });
  };
  scrolled(unused_bar_, &unused_first_row_);
  scrolled(logical_bar_, &logical_first_row_);
  // The first array shown is kept in logic_, which StartLogic replaces, so the handler looks it up
  // at each call and holds no pointer to it.
  connect(arrays_bar_, &QScrollBar::valueChanged, this, [this](int value) {
    if (logic_) logic_->first_array = value;
    LayOutPanes();
    arrays_->update();
  });
}

// Collects what the editing logic needs from the link, the view and the engine, creates logic_,
// and sets the controls for the mode. It dereferences editor_ and the wizard record, so callers
// first check the editor and that the workspace is complete.
void CDrvGroupPage::StartLogic() {
  CClientApp &app = Sheet().App();
  const ControllerWorkspace w = Sheet().Workspace();
  CServerConnection &link = app.Link();
  DiskArraysContext ctx;
  ctx.newer = newer_;
  CCardView *view = Sheet().View();
  ctx.existing_arrays = view ? view->Data().existing_arrays : int(link.m_DiskArrayCount);
  ctx.array_limit = w.engine ? w.engine->MaxArrays() : 32;
  ctx.clear_device_tag = [&link](int channel, int target) { link.SetDeviceTag(uint8_t(channel), uint8_t(target), 0); };
  CConfigEditor *editor = editor_;
  // Asks each group's topology in turn and takes the first that knows the address; -1 means that
  // none does.
  ctx.find_device = [editor](int channel, int target) -> int32_t {
    for (const auto &g : editor->groups)
      if (g->topology) {
        const int32_t device = g->topology->FindDeviceByAddress(uint32_t(channel), uint32_t(target));
        if (device >= 0) return device;
      }
    return -1;
  };
  // Bounded by both the reported count and the table's size, so a count larger than the table
  // cannot read past its end.
  for (uint32_t n = 0; n < link.m_LogicalDriveCount && n < link.m_LogicalDrives.size(); ++n) {
    const LogicalDriveRecord &r = link.m_LogicalDrives[n];
    // The member count is narrowed to one byte and capped first: 300 becomes 255, where a plain
    // cast would give 44.
    ctx.spans.push_back({r.span_count, uint8_t(std::min<uint16_t>(r.member_count, 255)), r.raid, r.size,
                         r.span_arrays[0]});
  }
  // Read once here: restart_engine keeps using this number even if the current controller changes
  // before logic_ is rebuilt.
  const uint8_t controller = uint8_t(app.m_CurrentController.load());
  ConfigEngine *engine = w.engine;
  ctx.restart_engine = [engine, controller] {
    if (engine) engine->InitConfigurationEngine(controller);
  };
  ctx.reload_view = [view] {
    if (view) view->Model().ReloadConfiguration(false);
  };
  // The new object replaces the old one together with its selection and drag state.
  logic_ = std::make_unique<DiskArraysEditing>(*editor_, *w.wizard, Sheet().arrays_page, app.m_Interaction, ctx);

  // The controls by mode.
  const int mode = Sheet().Mode();
  QWidget *remove = Control(345), *add = Control(344), *save = Control(448);
  // Everything is shown first and then hidden by mode, so a change from an expansion mode to
  // another one brings the buttons back.
  make_spare_->setVisible(true);
  clear_all_->setVisible(true);
  clear_all_->setEnabled(mode != kWizardAddLogicalDrives);
  remove->setVisible(newer_);
  add->setVisible(true);
  if (ExpansionOrDefragment(mode)) {
    for (QWidget *c : {remove, clear_all_, add, make_spare_}) c->hide();
    save->setEnabled(false);
  }
  const bool defragment = mode == kWizardDefragment;
  logical_label_->setText(defragment ? "Logical Drives in Selected Array (MB):" : "Logical Drives (MB):");
  space_label_->setVisible(defragment);
  space_->setVisible(defragment);
  // Defragmenting halves the logical drives pane to make room for the array space text below it.
  logical_->setFixedHeight(defragment ? logical_height_ / 2 : logical_height_);
  // A read-only page adds no navigation buttons, so this one may be absent.
  if (QWidget *next = Control(383)) next->setVisible(!defragment);
}

// Does nothing without an editor and a complete workspace, or when a drive failure aborts the
// wizard. Otherwise it rebuilds the logic if the mode has changed, activates it, scrolls two of
// the panes back to the top and refreshes.
void CDrvGroupPage::OnSetActive() {
  if (!editor_ || !Sheet().Workspace().complete()) return;
  if (Sheet().App().AbortWizardOnDriveFailure()) return;
  if (!logic_ || Sheet().Mode() != last_mode_) {
    StartLogic();
    last_mode_ = Sheet().Mode();
  }
  logic_->Activate();
  unused_first_row_ = 0;
  logical_first_row_ = 0;
  // Repeated on every entry because StartLogic may just have shown the buttons again.
  if (read_only_) HideEditing();
  Refresh();
}

// Relies on Build having made these buttons; only the Cancel button is looked up with a check.
void CDrvGroupPage::HideEditing() {
  for (int id : {344, 483, 345}) Control(id)->hide();
  make_spare_->hide();
  clear_all_->hide();
  if (auto *cancel = qobject_cast<QPushButton *>(Control(2))) cancel->setText("Close");
}



bool CDrvGroupPage::OnKillActive() {
  // Configurations left empty by editing are removed before the next page sees the plan.
  if (editor_ && Sheet().Mode() != kWizardNone) editor_->RemoveEmptyConfigs();
  return true;
}

// Common path of the editing buttons: op is the member function to run on logic_, and the refresh
// follows whatever it changed.
void CDrvGroupPage::OnCommand(void (DiskArraysEditing::*op)()) {
  if (!logic_) return;
  ((*logic_).*op)();
  Refresh();
}

void CDrvGroupPage::OnApply() {
  if (!logic_ || Sheet().Mode() != kWizardDefragment) return;
  // Stored before ApplyConfiguration runs, so the selected array is already in the sheet when the
  // work starts.
  Sheet().defragment_array = logic_->selected_array;
  Sheet().ApplyConfiguration();
}

void CDrvGroupPage::SyncButtons() {
  if (!logic_) return;
  // Apply commits from this page in Defragment Array only; in the other
  // modes (Expand Array among them) a later page applies, so the button
  // stays grey rather than doing nothing.
  Control(483)->setEnabled(logic_->apply_enabled && Sheet().Mode() == kWizardDefragment);
  Control(344)->setEnabled(logic_->add_array_enabled);
  // A negative selected_array means that no array is selected, so there is nothing to delete.
  Control(345)->setEnabled(logic_->selected_array >= 0);
  make_spare_->setEnabled(logic_->make_spare_enabled);
  static_cast<QPushButton *>(make_spare_)->setText(QString::fromUtf8(logic_->make_spare_text.c_str()));
}

// Lays out the unused drives, then the arrays, then the logical drives. For each it clamps the
// first visible row or array, sets the scroll bar, and, for drives and arrays, stores the
// rectangles that painting uses. Clamping comes first because an edit may have removed the row
// that was on top.
void CDrvGroupPage::LayOutPanes() {
  if (!logic_ || !editor_) return;
  const int count = int(editor_->available.size());
  const UnusedPaneGeometry ug(unused_->width(), unused_bar_->sizeHint().width(), count);
  logic_->unused_per_row = ug.drives_per_row;
  unused_first_row_ = ClampScroll(unused_first_row_, ug.last_row);
  // The bar is a child of the pane and placed by hand, one pixel inside the frame: in a pane 300
  // wide a bar of 16 starts at 283 and ends at 298, leaving column 299 to the frame.
  unused_bar_->setGeometry(unused_->width() - unused_bar_->sizeHint().width() - 1, 1, unused_bar_->sizeHint().width(),
                           unused_->height() - 2);
  {
    // A changed range or value would emit valueChanged, whose handler calls LayOutPanes again. The
    // two other bars are blocked for the same reason.
    const QSignalBlocker block(unused_bar_);
    ShowScrollRange(*unused_bar_, ug.last_row, unused_first_row_);
  }
  LayOutUnusedDrives(*editor_, ug, unused_first_row_);

  const DiskArrayGeometry &g = logic_->Geometry();
  logic_->first_array = ClampScroll(logic_->first_array, g.LastFirstArray(editor_->GetDriveGroupCount()));
  {
    const QSignalBlocker block(arrays_bar_);
    ShowScrollRange(*arrays_bar_, g.LastFirstArray(editor_->GetDriveGroupCount()), logic_->first_array);
  }
  LayOutArrays(*editor_, g, logic_->first_array);

  // Adds 1 for each logical drive that gets a row: all of them in most modes, while defragmenting
  // counts those whose owner is the shown array's. PaintLogical applies the same filter, and the
  // two must agree or the scroll range will not fit the rows.
  int rows = 0;
  // With no array shown the index is negative and the first array stands in; the result may still
  // be null, which the loop allows for.
  const CArrayItem *shown = editor_->GetDriveGroup(std::max(logic_->shown_array, 0));
  for (int i = 0; CLogDrvItem *item = editor_->GetLogicalDrive(i); ++i)
    rows += Sheet().Mode() != kWizardDefragment || (shown && item->owner == shown->owner);
  const int last = LogicalLastFirstRow(rows, logical_->height());
  logical_first_row_ = ClampScroll(logical_first_row_, last);
  const QSignalBlocker block(logical_bar_);
  ShowScrollRange(*logical_bar_, last, logical_first_row_);
}

// Layout comes first because it stores the rectangles that the scheduled repaints read.
void CDrvGroupPage::Refresh() {
  LayOutPanes();
  SyncButtons();
  for (QWidget *w : std::initializer_list<QWidget *>{unused_, arrays_, logical_, space_}) w->update();
}

// Finds the visible pane under a global point and converts the point to its coordinates. Outside
// the three panes it returns kNone and leaves local alone, so callers pass on the 0, 0 they
// started with. The array space pane is not searched.
DiskArraysPane CDrvGroupPage::PaneAt(const QPoint &global, QPoint &local) const {
  for (CDrvGroupPane *pane : std::initializer_list<CDrvGroupPane *>{unused_, arrays_, logical_}) {
    const QPoint at = pane->mapFromGlobal(global);
    if (pane->isVisible() && pane->rect().contains(at)) {
      local = at;
      return pane->Kind();
    }
  }
  return DiskArraysPane::kNone;
}

void CDrvGroupPage::PressAt(const QPoint &global) {
  if (!logic_ || read_only_) return;
  QPoint local;
  const DiskArraysPane pane = PaneAt(global, local);
  logic_->Press(pane, local.x(), local.y());
  // Qt keeps override cursors on a stack, so this one stays until ReleaseAt takes it off.
  if (logic_->DragState() != kDragNone) QApplication::setOverrideCursor(Qt::SizeAllCursor);
  Refresh();
}

void CDrvGroupPage::ReleaseAt(const QPoint &global, bool ctrl) {
  if (!logic_ || read_only_) return;
  // Taken off before the drop is handled, whether or not the pointer is over a pane.
  if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  QPoint local;
  const DiskArraysPane pane = PaneAt(global, local);
  logic_->Release(pane, local.x(), local.y(), ctrl);
  // The logic decides which pane has the focus after a drop. setFocus() does not use the shortcut
  // reason, so focusInEvent will not call ShortcutFocus.
  if (logic_->focus_pane == DiskArraysPane::kUnused) unused_->setFocus();
  if (logic_->focus_pane == DiskArraysPane::kArrays) arrays_->setFocus();
  Refresh();
}

// Returns true only when the logic used the key; otherwise nothing is refreshed and the pane
// passes the event on.
bool CDrvGroupPage::Key(QKeyEvent *event) {
  if (!logic_ || read_only_) return false;
  DiskArraysKey key;
  switch (event->key()) {
  case Qt::Key_Space: key = DiskArraysKey::kSpace; break;
  case Qt::Key_Left: key = DiskArraysKey::kLeft; break;
  case Qt::Key_Right: key = DiskArraysKey::kRight; break;
  case Qt::Key_Up: key = DiskArraysKey::kUp; break;
  case Qt::Key_Down: key = DiskArraysKey::kDown; break;
  case Qt::Key_Insert: key = DiskArraysKey::kInsert; break;
  case Qt::Key_Delete: key = DiskArraysKey::kDelete; break;
  default: return false;
  }
  // The logic is told the real focus before it handles the key, and the widgets follow its answer
  // afterwards, since a key may move the focus to the other pane.
  if (unused_->hasFocus()) logic_->focus_pane = DiskArraysPane::kUnused;
  else if (arrays_->hasFocus()) logic_->focus_pane = DiskArraysPane::kArrays;
  if (!logic_->HandleKey(key)) return false;
  if (logic_->focus_pane == DiskArraysPane::kUnused) unused_->setFocus();
  if (logic_->focus_pane == DiskArraysPane::kArrays) arrays_->setFocus();
  Refresh();
  return true;
}

void CDrvGroupPage::ShortcutFocus(DiskArraysPane pane) {
  if (!logic_ || read_only_) return;
  // Just two panes are buddies of a label with a shortcut, so anything but the unused pane means
  // Alt+D.
  logic_->HandleKey(pane == DiskArraysPane::kUnused ? DiskArraysKey::kAltU : DiskArraysKey::kAltD);
  Refresh();
}

// ---- Painting ----

void CDrvGroupPage::PaintPane(CDrvGroupPane &pane, QPainter &p) {
  p.fillRect(pane.rect(), kPaneGrey);
  // Before StartLogic there is nothing to draw but the background and the frame.
  if (!editor_ || !logic_) {
    SunkenFrame(p, pane.rect());
    return;
  }
  p.setBackgroundMode(Qt::TransparentMode);
  if (&pane == unused_) PaintUnused(p, pane);
  else if (&pane == arrays_) PaintArrays(p, pane);
  else if (&pane == logical_) PaintLogical(p, pane);
  else PaintUnusedSpace(p, pane);
  // Drawn last so that the pane's contents cannot cover the frame.
  SunkenFrame(p, pane.rect());
}

void CDrvGroupPage::PaintUnused(QPainter &p, CDrvGroupPane &) {
  for (const auto &drive : editor_->available) {
    // An all-zero rectangle marks a drive that the layout gave no place, for example one scrolled
    // out of view.
    if (drive->hit == PaneRect{}) continue;
    Choose(p, fonts_, drive->shared != 0);
    DrawDevice(*drive, p, drive->hit[0], drive->hit[1], newer_);
  }
  if (logic_->pressed_unused >= 0 && logic_->pressed_frame != PaneRect{}) {
    const PaneRect &r = logic_->pressed_frame;
    // PaneRect holds left, top, right and bottom, and QRect built from two points counts the
    // second as its last pixel, so no 1 is added.
    SunkenFrame(p, QRect(QPoint(r[0], r[1]), QPoint(r[2], r[3])));
  }
}

void CDrvGroupPage::PaintArrays(QPainter &p, CDrvGroupPane &) {
  const DiskArrayGeometry &g = logic_->Geometry();
  for (int i = 0; i < editor_->GetDriveGroupCount(); ++i) {
    CArrayItem &array = *editor_->GetDriveGroup(i);
    if (array.label == PaneRect{}) continue;
    const int top = array.label[1];
    DrawBitmapResource(p, i == logic_->selected_array ? kSelectedArrayLabel : kArrayLabel, 1, top, kArrayLabelWidth,
                       kDriveCellHeight);
    Choose(p, fonts_, array.shared != 0);
    // After Choose, which sets its own pen: grey replaces it for an array that cannot grow.
    if (!array.can_grow) p.setPen(kFrameGrey);
    const QRect label(1, top + 1, 54, 21);
    p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, QString("A%1").arg(array.number));
    p.drawText(label, Qt::AlignHCenter | Qt::AlignBottom, QString::number(array.GetRawCapacity()));
    // Each slot is drawn, filled or not: an array of 3 drives in 8 slots shows drives in 0 to 2
    // and the empty bitmap in 3 to 7.
    for (int k = 0; k < g.slots; ++k) {
      const PaneRect slot = g.Slot(top, k);
      if (k < array.GetDriveCount()) {
        CMemberDiskItem &drive = *array.GetDrive(k);
        Choose(p, fonts_, drive.shared != 0);
        DrawDevice(drive, p, slot[0], slot[1], newer_);
      } else {
        DrawBitmapResource(p, kEmptyArraySlot, slot[0], slot[1], kDeviceWidth, kDeviceHeight);
      }
    }
  }
  if (logic_->DragState() == kDragMember && logic_->pressed_frame != PaneRect{}) {
    const PaneRect &r = logic_->pressed_frame;
    SunkenFrame(p, QRect(QPoint(r[0], r[1]), QPoint(r[2], r[3])));
  }
}

void CDrvGroupPage::PaintLogical(QPainter &p, CDrvGroupPane &pane) {
  p.setFont(SmallSans());
  const int mode = Sheet().Mode();
  const CArrayItem *shown = editor_->GetDriveGroup(std::max(logic_->shown_array, 0));
  const int visible = LogicalRowsVisible(pane.height());
  const int char_width = QFontMetrics(fonts_.normal).averageCharWidth();
  int skip = logical_first_row_, row = 0;
  for (int i = 0; CLogDrvItem *item = editor_->GetLogicalDrive(i); ++i) {
    // Cleared for every logical drive, so one that is filtered out or scrolled away keeps no icon
    // rectangle from an earlier paint.
    item->hit = {};
    if (mode == kWizardDefragment && !(shown && item->owner == shown->owner)) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    // Goes on instead of stopping, so the remaining items get their rectangles cleared too. With a
    // first row of 2 and room for 5, items 0 and 1 are skipped, 2 to 6 are drawn and the rest are
    // only cleared.
    if (row >= visible) continue;
    const int y = 3 + row * kLogicalRowHeight;
    p.setFont(SmallSans());
    p.setPen(Qt::black);
    DrawNumber(p, 2, y, item->number);
    Choose(p, fonts_, item->GetArrayFlag() != 0);
    DrawBitmapResource(p, item->GetStateBitmap(), 19, y - 1, 31, 16);
    item->hit = LogicalRowIcon(row);
    p.drawText(QRect(52, y, 200, kLogicalRowHeight), Qt::AlignLeft | Qt::AlignTop, QString::number(item->size));
    // The RAID column moves with the font: an average character width of 7 puts it at 7 x 8 + 52 =
    // 108.
    p.drawText(QRect(char_width * 8 + 52, y, 200, kLogicalRowHeight), Qt::AlignLeft | Qt::AlignTop,
               QString::fromUtf8(common::RaidLevelName(item->raid)));
    ++row;
  }
}

// Computes the free space of the shown array at each paint and also decides whether Apply is
// allowed. Without an array that has an owner all figures stay 0, which turns Apply off.
void CDrvGroupPage::PaintUnusedSpace(QPainter &p, CDrvGroupPane &) {
  if (Sheet().Mode() != kWizardDefragment) return;
  const int total = editor_->GetLogicalDriveCount(0);
  uint64_t free_mb = 0, largest_mb = 0;
  uint32_t spaces = 0, arrays = 0;
  const CArrayItem *array = editor_->GetDriveGroup(std::max(logic_->shown_array, 0));
  if (array && array->owner) {
    CArrayExtentMap map;
    const ConfigEngine &engine = editor_->Engine();
    // The current group's tables are the engine's; another keeps them in its snapshot.
    auto model = std::make_unique<ConfigModel>();
    auto state = std::make_unique<ArrayState>();
    if (array->owner == editor_->current) {
      *model = engine.working_model;
      *state = engine.working_arrays;
    } else {
      array->owner->snapshot.working_model.Give(*model);
      array->owner->snapshot.working_arrays.Give(*state);
    }
    // The map is built from local tables, so painting leaves the engine's own working tables as
    // they are.
    map.BuildFromConfiguration(*model, *state, engine.TargetsPerChannel(), uint32_t(model->count), false);
    arrays = map.GetArrayCount();
    map.SetSpanningAllowed(arrays > 1);
    spaces = map.GetTotalFreeExtentCount();
    int group = -1;
    ExtentArrayEntry entry;
    const uint32_t drives = map.GetArray(0, entry) ? entry.drive_count : 0;
    // The largest space is taken per drive and multiplied by the drives of the first array: 100 MB
    // on each of 3 drives shows as 300 MB. A failed GetArray counts as 0 drives and gives 0.
    largest_mb = (map.GetLargestFreeSpace(group) * drives) >> kSizeShift;
    free_mb = map.GetFreeCapacity(GetCapacityUnit(0)) >> kSizeShift;
  }
  // Apply joins the free spaces of a single array while a logical drive can still be added.
  logic_->apply_enabled = total < kLogicalDriveLimit && arrays == 1 && spaces > 1;
  // SyncButtons ran before this paint with the previous value, so the button is set here as well.
  // With 31 logical drives, one array and 2 free spaces it is on; with 32 drives or a single space
  // it is off.
  Control(483)->setEnabled(logic_->apply_enabled);
  p.setFont(SmallSans());
  p.setPen(Qt::black);
  const QString lines[] = {"Unused Space in Total:",  QString("             %1 MB").arg(free_mb),
                           "Number of Unused Space:", QString("             %1").arg(spaces),
                           "The Largest Unused Space:", QString("             %1 MB").arg(largest_mb)};
  // drawText takes the baseline at a point, so the ascent is added to keep the first line inside
  // the pane.
  for (int i = 0; i < 6; ++i) p.drawText(2, 3 + i * kLogicalRowHeight + QFontMetrics(p.font()).ascent(), lines[i]);
}

} // namespace host
