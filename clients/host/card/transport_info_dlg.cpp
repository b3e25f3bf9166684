/*
 * Shows the arrays, global hot spares and logical drives of one configuration group in three
 * scrolling panes, and makes the group's devices signal their place on request.
 * CollectTransportItems finds the group from logical_drive and stores group_index, which the panes
 * use as their filter and the locate command as its target. Each pane reads the editor's live data
 * when it paints and writes hit rectangles back into the items. Scroll actions go through the
 * shared scroll-step functions to the pane's position, and the next paint starts from there.
 */
#include "clients/host/card/transport_info_dlg.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <algorithm>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/dialog_help.h"
#include "clients/host/shell/bitmaps.h"
#include "clients/host/card/card_view.h"
#include "clients/host/card/scroll_steps.h"
#include "clients/platform/interaction.h"

namespace host {
namespace {

// Our help contexts of dialog 760's controls (launcher/kiv2cl_help.def).
constexpr uint32_t kHelpTransport = 0x000202F8;
// Pairs of control id and help context, closed by a pair of zeros. The ids match the numbers in
// the widgets' idc object names, so the two have to stay in step.
constexpr uint32_t kTransportHelp[] = {2548, kHelpTransport, 2549, kHelpTransport, 2555, kHelpTransport,
                                       2557, kHelpTransport, 2, kHelpTransport, 0, 0};

const QColor kPaneGrey(0xC0, 0xC0, 0xC0);
// Device pictures are 40 x 24 and stand edge to edge in an array; spare rows and drive rows (16
// high) leave one pixel between them.
constexpr int kDeviceStep = 40, kRowStep = 24, kSpareRowStep = 25, kDriveRowStep = 17;

// Made without a parent; the dialog takes ownership when the bar's row joins the grid layout.
QScrollBar *Bar(int id) {
  auto *bar = new QScrollBar(Qt::Vertical);
  bar->setObjectName(QString("idc%1").arg(id));
  return bar;
}

void Choose(QPainter &p, const ItemFonts &fonts, bool highlighted) {
  p.setFont(highlighted ? fonts.highlight : fonts.normal);
  p.setPen(highlighted ? QColor::fromRgb(kHighlightRgb) : QColor(Qt::black));
}

} // namespace

// ---- The dialog ----

CTransportInfoDlg::CTransportInfoDlg(QWidget *parent, const TransportSurroundings &s)
    : QDialog(parent, Qt::Dialog | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint), s_(s) {
  setObjectName("CTransportInfoDlg");
  setWindowTitle("Disk Array Transport Information");
  shared_mode = s.shared_mode ? 1 : 0;
  cells_per_row = shared_mode ? 10 : 8;
  // Without an editor the layout assumes arrays of 8 drives.
  layout_ = TransportArrayLayout::For(s.editor ? s.editor->MaxArrayDrives() : 8, shared_mode);

  QScrollBar *array_bar = Bar(166), *spare_bar = Bar(2556), *drive_bar = Bar(2551);
  array_pane_ = new CTransportArrayPane(*this, *array_bar, "idc2549");
  spare_pane_ = new CTransportSparePane(*this, *spare_bar, "idc2555");
  drive_pane_ = new CTransportDrivePane(*this, *drive_bar, "idc2557");
  // Cells start at x 57, right of the 56 wide label drawn at x 1. Eight cells per row make 57 +
  // 320 + 4 = 381, plus the width of a scroll bar.
  array_pane_->setFixedSize(57 + kDeviceStep * layout_.cells_per_row + 4 + array_bar->sizeHint().width(),
                            layout_.arrays_per_page * layout_.block_height + 3);
  // Room for five pictures across and two rows: 3 + 200 + 2 = 205 plus a bar's width, by 53 high.
  spare_pane_->setFixedSize(3 + kDeviceStep * 5 + 2 + spare_bar->sizeHint().width(), 2 * kSpareRowStep + 3);
  drive_pane_->setFixedSize(spare_pane_->width(), 6 * kDriveRowStep + 4);

  auto *locate = new QPushButton("Locate Transport...");
  locate->setObjectName("idc2548");
  auto *cancel = new QPushButton("Cancel");
  cancel->setObjectName("idc2");
  connect(locate, &QPushButton::clicked, this, [this] { OnLocateTransport(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });

  auto pane_with_bar = [](QWidget *pane, QScrollBar *bar) {
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(pane);
    row->addWidget(bar);
    return row;
  };
  auto *grid = new QGridLayout(this);
  auto *arrays_label = new QLabel("&Disk Arrays (MB):");
  arrays_label->setBuddy(array_pane_);
  grid->addWidget(arrays_label, 0, 0);
  grid->addLayout(pane_with_bar(array_pane_, array_bar), 1, 0, 3, 1);
  grid->addWidget(new QLabel("Global Hot Spares (MB):"), 0, 1);
  grid->addLayout(pane_with_bar(spare_pane_, spare_bar), 1, 1);
  grid->addWidget(new QLabel("Logical Drives (MB):"), 2, 1);
  grid->addLayout(pane_with_bar(drive_pane_, drive_bar), 3, 1);
  grid->addWidget(locate, 4, 0, Qt::AlignLeft);
  grid->addWidget(cancel, 4, 1, Qt::AlignRight);
  InstallDialogHelp(this, kTransportHelp);
  for (CTransportPane *pane : std::initializer_list<CTransportPane *>{array_pane_, spare_pane_, drive_pane_})
    pane->SetUpScrollBar();
}

namespace {

TransportSurroundings SurroundingsOf(CClientApp &app) {
  TransportSurroundings s;
  s.connection = &app.Link();
  s.interaction = app.m_Interaction;
  // With no controller view open, the editor, fonts and shared mode keep the defaults of the
  // structure.
  if (auto *view = dynamic_cast<CCardView *>(app.m_ControllerViewWnd.data())) {
    s.editor = &view->Model().ViewEditor();
    s.device_fonts = view->Fonts().device;
    s.label_fonts = view->Fonts().label;
    s.shared_mode = view->Data().shared_mode;
  }
  return s;
}

} // namespace

CTransportInfoDlg::CTransportInfoDlg(QWidget *parent, CClientApp &app) : CTransportInfoDlg(parent, SurroundingsOf(app)) {}

CTransportInfoDlg::~CTransportInfoDlg() { timer_.stop(); }

void CTransportInfoDlg::showEvent(QShowEvent *event) {
  // The panes have their final sizes now: the bars follow them.
  for (CTransportPane *pane : std::initializer_list<CTransportPane *>{array_pane_, spare_pane_, drive_pane_})
    pane->SetUpScrollBar();
  QDialog::showEvent(event);
}

// Reads logical_drive, so that must be set before the call. Returns false, with group_index at -1,
// when there is no connection.
bool CTransportInfoDlg::CollectTransportItems() {
  group_index = s_.connection ? FindTransportGroup(*s_.connection, logical_drive, s_.connection->m_ConfigGroupCount) : -1;
  // Has to follow the search, since the drive pane's range depends on the group just found.
  for (CTransportPane *pane : std::initializer_list<CTransportPane *>{array_pane_, spare_pane_, drive_pane_})
    pane->SetUpScrollBar();
  return group_index >= 0;
}

// The caller must have checked the connection and that group_index is not negative;
// OnLocateTransport does both before it starts the timer that leads here again.
bool CTransportInfoDlg::SendLocate() {
  // A failed locate ends the locating without a box of its own.
  s_.connection->m_Quiet = 1;
  const int result = s_.connection->LocateDeviceByNumber(controller, uint16_t(group_index), kLocateConfigGroup);
  // Reset at once, so that only this command runs quietly and later failures are reported as
  // usual.
  s_.connection->m_Quiet = 0;
  return result == 0;
}

// The first command goes out directly, and a failure there shows no box. The timer then repeats
// the command for as long as ShowBox keeps control, and stops when it returns.
void CTransportInfoDlg::OnLocateTransport() {
  if (group_index < 0 || !s_.connection) return;
  if (!SendLocate()) return;
  timer_.start(kTransportLocateMs);
  if (s_.interaction) {
    plat::BoxRequest box;
    box.text = kLocateWarning;
    box.caption = "Locate Device";
    box.icon = plat::BoxIcon::Warning;
    s_.interaction->ShowBox(box);
  }
  timer_.stop();
}

void CTransportInfoDlg::OnTimer() {
  // A failed repeat ends the repeating but leaves the warning box open.
  if (!SendLocate()) timer_.stop();
}

// ---- The panes ----

CTransportPane::CTransportPane(CTransportInfoDlg &dialog, QScrollBar &bar, const char *name)
    : dialog_(dialog), bar_(bar) {
  setObjectName(name);
  // Qt emits actionTriggered after moving the slider position but before changing the value, so
  // sliderPosition is the proposed place, which serves as the thumb.
  QObject::connect(&bar, &QScrollBar::actionTriggered, this,
                   [this](int action) { OnVScroll(int(ScrollCodeOf(action)), bar_.sliderPosition()); });
}

void CTransportPane::OnVScroll(int code, int thumb) {
  const int next = NextScrollPosition(ScrollCode(code), position, PageStep(), thumb, LastPosition());
  position = next;
  // Qt sets the value from the slider position once this handler returns. Overwriting it here puts
  // the pane's own step in place of Qt's.
  bar_.setSliderPosition(next);
  bar_.setValue(next);
  update();
}

int CTransportPane::DrawingWidth() const { return width(); }

// Grey on top and left with white on bottom and right makes the pane look sunken. It is drawn
// after the contents so that they can't cover it.
void CTransportPane::DrawSunkenFrame(QPainter &p) const {
  const int r = width() - 1, b = height() - 1;
  p.setPen(QColor(0x80, 0x80, 0x80));
  p.drawLine(0, 0, r, 0);
  p.drawLine(0, 0, 0, b);
  p.setPen(QColor(Qt::white));
  p.drawLine(0, b, r, b);
  p.drawLine(r, 0, r, b);
}

// Array pane: the group's arrays, whole arrays per page.

int CTransportArrayPane::LastPosition() const {
  const CConfigEditor *editor = dialog_.Surroundings().editor;
  // With 5 arrays and 3 per page the last position is 2. Fewer arrays than a page give a negative
  // number, which the scroll functions treat as 0.
  return editor ? editor->GetDriveGroupCount() - dialog_.ArrayLayout().arrays_per_page : 0;
}

int CTransportArrayPane::PageStep() const { return dialog_.ArrayLayout().arrays_per_page; }

void CTransportArrayPane::SetUpScrollBar() { ShowScrollRange(bar_, LastPosition(), position); }

void CTransportArrayPane::paintEvent(QPaintEvent *) {
  QPainter p(this);
  Paint(p);
}

void CTransportArrayPane::Paint(QPainter &p) {
  const TransportSurroundings &s = dialog_.Surroundings();
  const TransportArrayLayout &l = dialog_.ArrayLayout();
  p.fillRect(rect(), kPaneGrey);
  p.setBackgroundMode(Qt::TransparentMode);
  if (s.editor) {
    // All arrays are reset, not just those about to be drawn, so that one scrolled out of view
    // keeps no rectangle from an earlier paint.
    for (int i = 0; i < s.editor->GetDriveGroupCount(); ++i) s.editor->GetDriveGroup(i)->ResetRects();
    int y = 1, shown = 0;
    // The position indexes the editor's whole array list; arrays of other groups are passed over
    // and don't count towards the page.
    for (int i = std::max(position, 0); i < s.editor->GetDriveGroupCount() && shown < l.arrays_per_page; ++i) {
      const CControllerConfig *owner = s.editor->GetGroupOwner(i);
      if (!owner || owner->group != dialog_.group_index) continue;
      CArrayItem &array = *s.editor->GetDriveGroup(i);
      DrawBitmapResource(p, kArrayLabel, 1, y, 56, 24);
      array.label = {1, y, 57, y + 24};
      // The font and pen chosen here also serve the drives below, as DrawDevice writes with
      // whatever the painter holds.
      Choose(p, s.device_fonts, array.highlight != 0);
      const QRect label(1, y + 1, 54, 21);
      p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, QString("A%1").arg(array.number));
      p.drawText(label, Qt::AlignHCenter | Qt::AlignBottom, QString::number(array.GetDriveCount()));
      for (int k = 0; k < l.cells; ++k) {
        // With 8 cells per row, cell 9 lands at x 97, one row (24) down.
        const int x = 57 + kDeviceStep * (k % l.cells_per_row), cy = y + kRowStep * (k / l.cells_per_row);
        // Shared mode goes in as DrawDevice's last argument, so there an unmarked drive on
        // channels 0 to 3 gets its channel's picture. Cells past the last drive show the empty
        // slot.
        if (k < array.GetDriveCount())
          DrawDevice(*array.GetDrive(k), p, x, cy, dialog_.shared_mode);
        else
          DrawBitmapResource(p, kEmptyArraySlot, x, cy, kDeviceWidth, kDeviceHeight);
      }
      y += l.block_height;
      ++shown;
    }
  }
  DrawSunkenFrame(p);
  if (position != 0) SetUpScrollBar();
}

// Spare pane: the group's global hot spares, two rows.

int CTransportSparePane::CellsPerRow() const { return SpareCellsPerRow(DrawingWidth() - 2); }

int CTransportSparePane::LastPosition() const {
  const CConfigEditor *editor = dialog_.Surroundings().editor;
  return editor ? SpareLastFirstRow(int(editor->available.size()), CellsPerRow()) : 0;
}

void CTransportSparePane::SetUpScrollBar() { ShowScrollRange(bar_, LastPosition(), 0); }

void CTransportSparePane::paintEvent(QPaintEvent *) {
  QPainter p(this);
  Paint(p);
}

void CTransportSparePane::Paint(QPainter &p) {
  const TransportSurroundings &s = dialog_.Surroundings();
  drawn.clear();
  p.fillRect(rect(), kPaneGrey);
  p.setBackgroundMode(Qt::TransparentMode);
  std::vector<uint8_t> record;
  // One read serves every item of this paint.
  if (s.editor && s.connection && ReadTransportGroup(*s.connection, dialog_.group_index, record)) {
    const int per_row = CellsPerRow();
    // Here the position counts rows, not items: at position 1 with 5 per row, the items looked at
    // are 5 to 14.
    const size_t first = size_t(std::max(position, 0)) * size_t(per_row);
    const size_t end = std::min(s.editor->available.size(), first + 2 * size_t(per_row));
    for (size_t i = first; i < end; ++i) {
      CDiskItem &item = *s.editor->available[i];
      // Only hot spares that the group's record names are drawn; the rest of the available drives
      // are skipped.
      if (item.state != kDriveHotSpare || !GroupNamesSpare(record, item.channel, item.target, 0)) continue;
      // The place follows the number drawn, not the list index, so skipped drives leave no holes.
      // With 5 per row, the seventh spare (n = 6) stands at x 43, y 26.
      const int n = int(drawn.size());
      Choose(p, s.device_fonts, item.Marked());
      DrawDevice(item, p, 3 + kDeviceStep * (n % per_row), 1 + kSpareRowStep * (n / per_row), dialog_.shared_mode);
      drawn.push_back(&item);
    }
  }
  DrawSunkenFrame(p);
}

// Drive pane: the group's logical drives, one per row.

int CTransportDrivePane::LastPosition() const {
  const CConfigEditor *editor = dialog_.Surroundings().editor;
  const CControllerConfig *group = editor ? editor->GetConfigByGroupNumber(dialog_.group_index) : nullptr;
  // Counts the group's own logical drives, and an unknown group gives 0, which hides the bar.
  return group ? DriveLastFirstRow(int(group->logical_drives.size()), VisibleRows()) : 0;
}

void CTransportDrivePane::SetUpScrollBar() { ShowScrollRange(bar_, LastPosition(), 0); }

void CTransportDrivePane::paintEvent(QPaintEvent *) {
  // The rows are composed in an image and copied in one go, which avoids flicker. The inner block
  // ends the image's painter before the image is drawn, and the frame goes on last because Paint
  // draws none here.
  QImage memory(size(), QImage::Format_RGB32);
  {
    QPainter m(&memory);
    Paint(m);
  }
  QPainter p(this);
  p.drawImage(0, 0, memory);
  DrawSunkenFrame(p);
}

void CTransportDrivePane::Paint(QPainter &p) {
  const TransportSurroundings &s = dialog_.Surroundings();
  drawn.clear();
  p.fillRect(rect(), kPaneGrey);
  p.setBackgroundMode(Qt::TransparentMode);
  if (!s.editor) return;
  QFont numbers("Sans Serif");
  numbers.setStyleHint(QFont::SansSerif);
  numbers.setPixelSize(10);
  // A scalable face drawn thin fades to grey at this size; the regular
  // weight keeps the numbers black.
  numbers.setWeight(QFont::Normal);
  const int drives = s.editor->GetLogicalDriveCount(0);
  // Cleared for all drives, so that those outside the visible rows can't be hit by an old
  // rectangle.
  for (int i = 0; i < drives; ++i) s.editor->GetLogicalDrive(i)->hit = {};
  const int char_width = QFontMetrics(s.label_fonts.normal).averageCharWidth();
  int y = 3;
  for (int i = std::max(position, 0); i < drives && int(drawn.size()) < VisibleRows(); ++i) {
    CLogDrvItem &drive = *s.editor->GetLogicalDrive(i);
    // Drives of other groups take up no row, as the loop's limit counts the entries in drawn.
    if (drive.group != dialog_.group_index) continue;
    p.setFont(numbers);
    p.setPen(QColor(Qt::black));
    DrawNumber(p, 2, y, drive.number);
    // A new drive shows its number alone and keeps the empty hit rectangle set above.
    if (drive.state != kLogDrvNew) {
      Choose(p, s.label_fonts, drive.GetArrayFlag() != 0);
      DrawBitmapResource(p, drive.GetStateBitmap(), 19, y - 1, 31, 16);
      // Matches the 31 x 16 picture just drawn: 19 + 31 = 50, and y - 1 + 16 = y + 15.
      drive.hit = {19, y - 1, 50, y + 15};
      // Taken after Choose, so the ascent belongs to the face in use; drawText places text by its
      // baseline, hence y plus the ascent.
      const QFontMetrics m(p.font());
      p.drawText(52, y + m.ascent(), QString::asprintf("%6d", int(drive.size)));
      // The level starts eight average characters after the size, which is padded to six: at a
      // character width of 6 that is x 100.
      p.drawText(52 + 8 * char_width, y + m.ascent(), common::RaidLevelName(drive.raid));
    }
    drawn.push_back(drive.number);
    y += kDriveRowStep;
  }
}

} // namespace host
