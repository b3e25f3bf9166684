/*
 * Builds the modal window for the application's current logical drive and the bad-block list that
 * opens from it. The window holds no drive data of its own: Load fills the model, Bind copies the
 * model's texts and button states into the controls, and the usage bar reads the same model each
 * time it paints. Button handlers pass the work to the model and use its result to close the
 * window, bind again or report an error. RunLogicalDriveInfo is the entry point and calls Load
 * before showing the window, because the constructor leaves the value labels empty. The bad-block
 * window instead reads its data in its own constructor.
 */
#include "clients/host/admin/logical_drive_info_dlg.h"

#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <cstdio>

#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/dialog_help.h"
#include "clients/host/shell/server_list.h"
#include "clients/host/link/error_ring_reader.h"
#include "protocol/bytes.h"

namespace host {
namespace {
constexpr uint32_t kHelp = 0x00020087, kBadBlocksHelp = 0x00020291;
// Control ids alternate with help topics, and a zero pair closes the table; a new control's pair
// goes before it. The ids are the numbers that Button, Value and LegendBox put into the object
// names.
constexpr uint32_t kHelpPairs[] = {143,  kHelp, 1705, kHelp, 1942, kHelp, 2526, kHelp, 2547, kHelp, 2531, kHelp,
                                   1743, kHelp, 1904, kHelp, 1905, kHelp, 1,    kHelp, 0,    0};
constexpr uint32_t kBadBlocksHelpPairs[] = {2157, kBadBlocksHelp, 1, kBadBlocksHelp, 0, 0};
// The interval at which OnTimer repeats the locate command while the box of OnLocate is open.
constexpr int kLocateMs = 200;
constexpr size_t kBadDataTableBytes = 4092;
// Old interface: the bad-block record (32 bytes from the reply's start).
constexpr size_t kBadBlockController = 8, kBadBlockDrive = 11, kBadBlockNumber = 24;

// The button has no parent yet; the layout it is added to hands it to the dialog. Its object name
// carries the control id, as for the other controls here.
QPushButton *Button(const char *text, int id) {
  auto *button = new QPushButton(text);
  button->setObjectName(QString("idc%1").arg(id));
  return button;
}

// The Part's small sans font (8-point).
QFont SmallFont() {
  QFont font("Sans Serif");
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}
} // namespace

LegendBox::LegendBox(bool hatched, int id, QWidget *parent) : QWidget(parent), hatched_(hatched) {
  setObjectName(QString("idc%1").arg(id));
  setFixedSize(24, 14);
}

void LegendBox::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setPen(Qt::black);
  p.setBrush(hatched_ ? QBrush(Qt::black, Qt::BDiagPattern) : QBrush(Qt::white));
  // A one-pixel outline covers one column and one row more than the rectangle's size. In the 24 by
  // 14 box a 23 by 13 rectangle therefore fills columns 0 to 23 and rows 0 to 13; the full size
  // would lose its right and bottom edges.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

UsageBar::UsageBar(const LogDrvInfoModel &model, QWidget *parent) : QWidget(parent), model_(model) {
  setObjectName("idc1743");
  setMinimumSize(360, 64);
}

// Worked out anew from the present width on each call, so a resized bar needs no stored cells to
// be kept in step.
std::vector<UsageCell> UsageBar::Cells() const { return model_.UsageCells(width()); }

void UsageBar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), QColor(192, 192, 192));
  p.setFont(SmallFont());
  const int line = QFontMetrics(p.font()).height();
  const std::vector<UsageCell> cells = Cells();
  // Without cells only the grey ground remains, with no band and no texts.
  if (cells.empty()) return;
  // One text line is kept free above the band and one below. With a height of 64 and a line of 14
  // the band starts at row 14 and is 35 high, its outline ends at row 49, and the lower text
  // starts at row 50.
  const QRect band(0, line, width() - 1, height() - 2 * line - 1);
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  p.drawRect(band);
  for (const UsageCell &c : cells) {
    p.setPen(Qt::black);
    p.setBrush(QBrush(Qt::black, Qt::BDiagPattern));
    // A cell with nothing used gets no hatched rectangle at all, not even an outline.
    if (c.filled > 0) p.drawRect(QRect(c.left, band.top(), c.filled, band.height()));
    // The cell's frame is drawn over the hatching, so it must have no brush; a filled one would
    // paint out the used share.
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(c.left, band.top(), c.width - 1, band.height()));
    p.drawText(QRect(c.left, 0, c.width, line), Qt::AlignCenter, QString::fromStdString(c.used_text));
    p.drawText(QRect(c.left, height() - line, c.width, line), Qt::AlignCenter, QString::fromStdString(c.total_text));
  }
}

CLogDrvInfoDlg::CLogDrvInfoDlg(QWidget *parent, CClientApp &app)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint), app_(app), model_(app) {
  setObjectName("CLogDrvInfoDlg");
  setWindowTitle("Logical Drive Information");
  auto *values = new QGridLayout;
  const std::array<std::pair<const char *, int>, 7> rows{{{"RAID Level:", 132},
                                                          {"Physical Size:", 129},
                                                          {"Logical Size:", 279},
                                                          {"Stripe Size:", 1738},
                                                          {"Cache Line Size:", 1739},
                                                          {"Write Cache:", 1545},
                                                          {"State:", 261}}};
  for (size_t i = 0; i < rows.size(); ++i) {
    auto *label = new QLabel(rows[i].first);
    QLabel *value = Value(rows[i].second);
    values->addWidget(label, int(i), 0);
    values->addWidget(value, int(i), 1);
    // The cache line row is hidden, yet its label must exist: Bind looks up 1739 like the other
    // values and uses the result without a test for null.
    if (rows[i].second == 1739) label->hide(), value->hide();
  }
  auto *properties = new QGroupBox("Properties");
  auto *property_grid = new QGridLayout(properties);
  const std::array<std::pair<const char *, int>, 3> props{
      {{"Optimized for Speed:", 1740}, {"Optimized for Capacity:", 1741}, {"Fault Tolerant:", 1742}}};
  for (size_t i = 0; i < props.size(); ++i) {
    property_grid->addWidget(new QLabel(props[i].first), int(i), 0);
    property_grid->addWidget(Value(props[i].second), int(i), 1);
  }
  auto *usage = new QGroupBox("Disk Array Usage");
  auto *usage_layout = new QGridLayout(usage);
  bar_ = new UsageBar(model_);
  usage_layout->addWidget(bar_, 0, 0, 1, 4);
  usage_layout->addWidget(new LegendBox(true, 1904), 1, 0);
  usage_layout->addWidget(new QLabel("Used Capacity"), 1, 1);
  usage_layout->addWidget(new LegendBox(false, 1905), 1, 2);
  usage_layout->addWidget(new QLabel("Unused Capacity"), 1, 3);

  check_ = Button("Consistency Check...", 143);
  write_cache_ = Button("Enable Write Cache", 1705);
  QPushButton *bad_blocks = Button("Show Bad Data Blocks...", 1942);
  locate_ = Button("Locate...", 2526);
  QPushButton *transport = Button("Transport...", 2547);
  QPushButton *force = Button("Force On Line...", 2531);
  force->setEnabled(false); // offered by the template, never by this client
  QPushButton *close = Button("Close", 1);
  auto *buttons = new QVBoxLayout;
  for (QPushButton *b : {close, check_, write_cache_, bad_blocks, locate_, transport, force}) buttons->addWidget(b);
  buttons->addStretch();

  // The widgets and layouts made above have no parent. Joining them to this layout makes the
  // widgets children of the dialog, which lets findChild in Bind reach them and has them deleted
  // with the dialog.
  auto *grid = new QGridLayout(this);
  grid->addLayout(values, 0, 0);
  grid->addWidget(properties, 1, 0);
  grid->addWidget(usage, 2, 0, 1, 2);
  grid->addLayout(buttons, 0, 1, 2, 1);
  connect(check_, &QPushButton::clicked, this, [this] { OnConsistencyCheck(); });
  connect(write_cache_, &QPushButton::clicked, this, [this] { OnWriteCache(); });
  connect(bad_blocks, &QPushButton::clicked, this, [this] { OnShowBadDataBlocks(); });
  connect(locate_, &QPushButton::clicked, this, [this] { OnLocate(); });
  connect(transport, &QPushButton::clicked, this, [this] { OnTransport(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(&locate_timer_, &QTimer::timeout, this, [this] { OnTimer(); });
  InstallDialogHelp(this, kHelpPairs);
}

// The object name is the only link between a value label and Bind, as no pointer to the label is
// kept.
QLabel *CLogDrvInfoDlg::Value(int id) {
  auto *label = new QLabel;
  label->setObjectName(QString("idc%1").arg(id));
  label->setMinimumWidth(90);
  return label;
}

// When the model cannot read the drive, the controls are left as they were and the caller reports
// the error.
int CLogDrvInfoDlg::Load() {
  if (model_.Load() != 0) return -1;
  Bind();
  return 0;
}

void CLogDrvInfoDlg::Bind() {
  const LogDrvInfoModel::View &v = model_.Shown();
  setWindowTitle(QString::fromStdString(v.caption));
  // Each id passed here needs a label made through Value in the constructor, since the lookup's
  // result is used directly.
  auto set = [this](int id, const std::string &text) {
    findChild<QLabel *>(QString("idc%1").arg(id))->setText(QString::fromStdString(text));
  };
  set(129, v.physical_size);
  set(279, v.logical_size);
  set(132, v.raid);
  set(1738, v.stripe);
  set(1739, v.cache_line);
  set(1545, v.write_cache);
  set(261, v.state);
  set(1740, v.speed);
  set(1741, v.capacity);
  set(1742, v.fault_tolerant);
  write_cache_->setText(QString::fromStdString(v.write_cache_button));
  write_cache_->setEnabled(v.write_cache_enabled);
  check_->setEnabled(v.check_enabled);
  locate_->setVisible(v.locate_shown);
  // The bar holds a reference to the model, so a repaint is enough to show the new figures.
  bar_->update();
}

void CLogDrvInfoDlg::OnConsistencyCheck() {
  // False leaves the window open, as after a refused start or a question left with Escape.
  if (model_.ConsistencyCheck()) done(0);
}

void CLogDrvInfoDlg::OnWriteCache() {
  // A declined warning also gives 0, and Bind then shows the model's present state. On an error
  // the window stays open with the texts it had.
  if (model_.SwitchWriteCache() != 0) {
    ReportServerConnectError(app_, this, size_t(app_.m_CurrentServer.load()));
    return;
  }
  Bind();
}

void CLogDrvInfoDlg::OnShowBadDataBlocks() {
  // The blocks are read while this object is constructed, so the list is already filled when the
  // window appears.
  CBadDataBlocksDlg dialog(model_.Controller(), model_.Drive(), this, app_);
  if (app_.m_Interaction) app_.m_Interaction->RunDialog(dialog);
  else dialog.exec();
}

void CLogDrvInfoDlg::OnLocate() {
  // The first command is sent before the timer and the box; if the controller does not take it,
  // neither of them starts.
  if (!model_.Locate()) return;
  // The timer must run before ShowBox, which returns only when the user closes the box; meanwhile
  // the box's event loop delivers the ticks. A box open for one second gives up to five repeats.
  // Without an interaction the timer stops at once and the first command is the only one.
  locate_timer_.start(kLocateMs);
  plat::BoxRequest box;
  box.text = kLocateLogicalDriveBox;
  box.caption = "Locate Device";
  box.icon = plat::BoxIcon::Warning;
  if (app_.m_Interaction) app_.m_Interaction->ShowBox(box);
  locate_timer_.stop();
}

void CLogDrvInfoDlg::OnTimer() {
  // A call that comes when the timer is stopped must not send another locate command.
  if (!locate_timer_.isActive()) return;
  if (!model_.Locate()) locate_timer_.stop();
}

void CLogDrvInfoDlg::OnTransport() {
  // The transport window is opened through a function the application supplies; while none is set,
  // the button does nothing.
  if (app_.m_WindowMakers.run_transport_info) app_.m_WindowMakers.run_transport_info(this, model_.Drive());
}

// The running number is the block's index, counted from 0. For the blocks 0x10 and 0x2a the rows
// are "1" with "0000002a", then "0" with "00000010". No blocks give no rows.
std::vector<std::pair<std::string, std::string>> BadDataBlockRows(const std::vector<uint32_t> &blocks) {
  std::vector<std::pair<std::string, std::string>> rows;
  char number[16], block[16];
  // Each row went in at the top: the last block shows first.
  for (size_t k = blocks.size(); k-- > 0;) {
    std::snprintf(number, sizeof number, "%u", unsigned(k));
    std::snprintf(block, sizeof block, "%08x", blocks[k]);
    rows.emplace_back(number, block);
  }
  return rows;
}

CBadDataBlocksDlg::CBadDataBlocksDlg(uint8_t controller, int drive, QWidget *parent, CClientApp &app)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint) {
  setObjectName("CBadDataBlocksDlg");
  char caption[96];
  std::snprintf(caption, sizeof caption, "%s-%d %s", "Logical Drive", drive, "Bad Data Blocks");
  setWindowTitle(caption);
  list_ = new QTreeWidget;
  list_->setObjectName("idc2157");
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({"Sr.No.", "Bad Data Blocks"});
  const QFontMetrics metrics(list_->font());
  const int average = metrics.averageCharWidth();
  // The columns' widths in average characters, never narrower than their titles.
  const int padding = 3 * average;
  // With an average character of 6 pixels and a title 40 pixels wide, the choice is between 48 and
  // 40 + 18 = 58, and the title wins.
  const int number_width = std::max(8 * average, metrics.horizontalAdvance("Sr.No.") + padding);
  const int block_width = std::max(18 * average, metrics.horizontalAdvance("Bad Data Blocks") + padding);
  list_->setColumnWidth(0, number_width);
  list_->setColumnWidth(1, block_width);
  list_->setMinimumWidth(number_width + block_width + 2 * average);
  QPushButton *close = Button("Close", 1);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(close, 0, Qt::AlignRight);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  InstallDialogHelp(this, kBadBlocksHelpPairs);

  CServerConnection &link = app.Link();
  std::vector<uint32_t> blocks;
  if (link.m_NewInterface) {
    std::vector<uint8_t> table(kBadDataTableBytes);
    // The table is decoded only after a read that returned 0; otherwise no blocks are added and
    // the list opens empty.
    if (link.GetBdtForSysDrive(uint16_t(drive), table) == 0) blocks = DecodeBadDataTable(table);
  } else {
    // The daemon's bad-block ring: the entries it still holds, at most 256
    // requests whatever count the server announces. Another controller's
    // or drive's record only moves the index on.
    ErrorRingReader(true).Refresh(link, [&](std::span<const uint8_t> record) {
      // Only the low seven bits of the drive byte are compared, so 0x83 matches drive 3 just as
      // 0x03 does.
      if (record[kBadBlockController] == controller && (record[kBadBlockDrive] & 0x7F) == drive)
        blocks.push_back(proto::get_u32le(&record[kBadBlockNumber]));
    });
  }
  for (const auto &[number, block] : BadDataBlockRows(blocks))
    list_->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromStdString(number), QString::fromStdString(block)}));
}

void RunLogicalDriveInfo(CClientApp &app, QWidget *parent) {
  CLogDrvInfoDlg dialog(parent, app);
  // Loading comes first so that a drive that cannot be read never shows an empty window; the
  // dialog is dropped unshown and the connection error appears instead.
  if (dialog.Load() != 0) {
    ReportServerConnectError(app, size_t(app.m_CurrentServer.load()));
    return;
  }
  if (app.m_Interaction) app.m_Interaction->RunDialog(dialog);
  else dialog.exec();
}

} // namespace host
