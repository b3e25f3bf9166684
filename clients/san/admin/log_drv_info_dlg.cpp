/*
 * Shows one logical drive's data in a modal dialog and hands its buttons to a LogDrvInfoModel,
 * which sends the controller requests and keeps the texts and enable flags. RunLogicalDriveInfo
 * stores the target number first, because the dialog's constructor already reads the drive, and
 * runs the dialog only after a good read. Show copies the model's view into the widgets, at
 * opening and again after the write-cache button, while the capacity bar asks the model for its
 * columns at each paint. Locate is repeated by a timer while its message box is open.
 */
#include "clients/san/admin/log_drv_info_dlg.h"

#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "clients/common/shell/context_help.h"
#include "clients/san/admin/admin_support.h"
#include "clients/san/shell/client_app.h"

namespace san {
namespace {

// Milliseconds between two locate requests: a box left open for 12 seconds has them sent at the
// start and after about 5 and 10 seconds.
constexpr int kLocateMs = 5000;
// Pairs of a control's number and its help number, ended by 0, 0. The control numbers are those
// given to the buttons and the capacity bar in this file, so the two must be kept in step.
constexpr uint32_t kHelpPairs[] = {1,    0x203FA, 143,  0x203FB, 1705, 0x203FC, 1743, 0x203FD,
                                   1942, 0x203FE, 2526, 0x203FF, 2531, 0x20400, 0,    0};

// The object name carries the control number: 129 becomes "idc129".
QLabel *Value(int id, QWidget *parent) {
  auto *l = new QLabel(parent);
  l->setObjectName(QString("idc%1").arg(id));
  l->setMinimumWidth(90);
  return l;
}
QPushButton *Button(const char *text, int id, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(QString("idc%1").arg(id));
  // Without auto-default, Enter stays with the dialog's one default button, OK, even while another
  // button has the focus.
  b->setAutoDefault(false);
  return b;
}
int HelpOf(const plat::HelpRequest &r) { return App().DoWinHelp(r); }

} // namespace

// ---- CCapacityBar, CLegendBox

CCapacityBar::CCapacityBar(QWidget *parent, std::function<std::vector<common::UsageCell>(int)> cells)
    : QWidget(parent), cells_(std::move(cells)) {
  setObjectName("idc1743");
  setMinimumSize(420, 90);
}

void CCapacityBar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), QColor(192, 192, 192));
  QFont font = p.font();
  font.setPixelSize(11);
  p.setFont(font);
  const int h = QFontMetrics(font).height();
  // Asked anew at each paint with the present width, so a resize or an update() is enough to
  // redraw changed data. Calling an empty std::function would throw, hence the test.
  const std::vector<common::UsageCell> cells = cells_ ? cells_(width()) : std::vector<common::UsageCell>{};
  const int n = int(cells.size());
  // Whole pixels only: a width of 425 with 3 cells gives columns of 141, and the outline ends at
  // 423. No cells gives 0 rather than a division by zero.
  const int w = n ? width() / n : 0;
  // With a height of 90 and a font height of 14, the bar runs from 15 to 74 and the lower text
  // starts at 76.
  const int bottom = height();
  // The bar keeps a row of ground from the texts above and below it.
  const int bar_top = h + 1, bar_bottom = bottom - h - 2;
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  p.drawRect(QRect(QPoint(0, bar_top), QPoint(n * w, bar_bottom)));
  // A pattern brush leaves the gaps between its lines unpainted, so the white drawn before must
  // come first to show through.
  p.setBrush(QBrush(Qt::black, Qt::BDiagPattern));
  for (const common::UsageCell &c : cells) {
    // An unused column is skipped, since the rectangle for 0 would still paint a thin sliver at
    // its left edge.
    if (c.filled > 0) p.drawRect(QRect(QPoint(c.left, bar_top), QPoint(c.left + c.filled + 1, bar_bottom)));
    p.drawText(QRect(c.left, 0, w, h), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
               QString::fromStdString(c.used_text));
    p.drawText(QRect(c.left, bottom - h, w, h), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
               QString::fromStdString(c.total_text));
  }
}

CLegendBox::CLegendBox(QWidget *parent, bool hatched) : QWidget(parent), hatched_(hatched) {
  setObjectName(hatched ? "idc1904" : "idc1905");
  setFixedSize(28, 16);
}

void CLegendBox::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setPen(Qt::black);
  p.setBrush(hatched_ ? QBrush(Qt::black, Qt::BDiagPattern) : QBrush(Qt::white));
  p.fillRect(rect(), Qt::white);
  // A one-pixel pen draws the right and bottom edges just outside the rectangle, so it is made one
  // pixel smaller to keep the frame inside the widget.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- CLogDrvInfoDlg

CLogDrvInfoDlg::CLogDrvInfoDlg(QWidget *parent) : QDialog(parent) {
  setObjectName("CLogDrvInfoDlg");
  CClientApp &app = App();
  model_ = std::make_unique<LogDrvInfoModel>(app);
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout;
  physical_ = Value(129, this);
  logical_ = Value(279, this);
  raid_ = Value(132, this);
  stripe_ = Value(1738, this);
  cache_line_ = Value(1739, this);
  write_cache_ = Value(1545, this);
  state_ = Value(261, this);
  speed_ = Value(1740, this);
  capacity_ = Value(1741, this);
  fault_tolerant_ = Value(1742, this);
  const std::pair<const char *, QLabel *> left[] = {{"Physical Size:", physical_}, {"Logical Size:", logical_},
                                                    {"RAID Level:", raid_},        {"Stripe Size:", stripe_},
                                                    {"Cache Line Size:", cache_line_}};
  const std::pair<const char *, QLabel *> right[] = {{"Write Cache:", write_cache_},
                                                     {"Status:", state_},
                                                     {"Optimized for Speed:", speed_},
                                                     {"Optimized for Capacity:", capacity_},
                                                     {"Fault Tolerant:", fault_tolerant_}};
  for (int r = 0; r < 5; ++r) {
    grid->addWidget(new QLabel(left[r].first, this), r, 0);
    grid->addWidget(left[r].second, r, 1);
    grid->addWidget(new QLabel(right[r].first, this), r, 2);
    grid->addWidget(right[r].second, r, 3);
  }
  layout->addLayout(grid);
  auto *usage = new QGroupBox("Disk Array Usage", this);
  auto *usage_layout = new QVBoxLayout(usage);
  // The callback runs only when the bar paints and reaches the model through this dialog, so
  // model_ must live as long as the bar can paint.
  bar_ = new CCapacityBar(usage, [this](int width) { return model_->CapacityCells(width); });
  usage_layout->addWidget(bar_);
  auto *legend = new QHBoxLayout;
  legend->addWidget(new CLegendBox(usage, true));
  legend->addWidget(new QLabel("Used Capacity", usage));
  legend->addSpacing(20);
  legend->addWidget(new CLegendBox(usage, false));
  legend->addWidget(new QLabel("Unused Capacity", usage));
  legend->addStretch();
  usage_layout->addLayout(legend);
  layout->addWidget(usage);
  auto *buttons = new QGridLayout;
  force_ = Button("Force On Line", 2531, this);
  check_ = Button("Consistency Check", 143, this);
  write_cache_button_ = Button("Enable Write Cache", 1705, this);
  bad_blocks_ = Button("Show Bad Data Blocks...", 1942, this);
  locate_ = Button("Locate", 2526, this);
  QPushButton *ok = Button("OK", 1, this);
  ok->setDefault(true);
  buttons->addWidget(force_, 0, 0);
  buttons->addWidget(check_, 0, 1);
  buttons->addWidget(write_cache_button_, 0, 2);
  buttons->addWidget(bad_blocks_, 1, 0);
  buttons->addWidget(locate_, 1, 1);
  buttons->addWidget(ok, 1, 2);
  layout->addLayout(buttons);
  bad_blocks_->setEnabled(false); // no bad-block view behind it
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(force_, &QPushButton::clicked, this, [this] { OnForceOnLine(); });
  connect(check_, &QPushButton::clicked, this, [this] { OnConsistencyCheck(); });
  connect(write_cache_button_, &QPushButton::clicked, this, [this] { OnWriteCache(); });
  connect(locate_, &QPushButton::clicked, this, [this] { OnLocate(); });
  connect(&locate_timer_, &QTimer::timeout, this, [this] { OnLocateTimer(); });
  new common::ContextHelp(this, kHelpPairs, HelpOf);
  // Comes last because Show, called on success, writes to labels, buttons and the bar made above.
  // A constructor cannot return the outcome, so it is kept for FillResult.
  fill_result_ = Fill();
}

int CLogDrvInfoDlg::Fill() {
  const int result = model_->Fill();
  // Show is left out on failure, because the model stops at the failed read with its view only
  // partly filled.
  if (result != 0) {
    // The dialog ends; RunDialog sees it closed.
    App().ReportServerConnectError(this, App().m_nServer);
    return result;
  }
  Show();
  return 0;
}

void CLogDrvInfoDlg::Show() {
  const LogDrvInfoModel::View &v = model_->Shown();
  setWindowTitle(QString::fromStdString(v.caption));
  physical_->setText(QString::fromStdString(v.physical_size));
  logical_->setText(QString::fromStdString(v.logical_size));
  raid_->setText(QString::fromStdString(v.raid));
  stripe_->setText(QString::fromStdString(v.stripe));
  cache_line_->setText(QString::fromStdString(v.cache_line));
  write_cache_->setText(QString::fromStdString(v.write_cache));
  state_->setText(QString::fromStdString(v.state));
  // These three are filled only for a RAID level whose properties are known; an empty text leaves
  // the label as it was.
  if (!v.speed.empty()) speed_->setText(QString::fromStdString(v.speed));
  if (!v.capacity.empty()) capacity_->setText(QString::fromStdString(v.capacity));
  if (!v.fault_tolerant.empty()) fault_tolerant_->setText(QString::fromStdString(v.fault_tolerant));
  write_cache_button_->setText(QString::fromStdString(v.write_cache_button));
  write_cache_button_->setEnabled(v.write_cache_enabled);
  check_->setEnabled(v.check_enabled);
  force_->setEnabled(v.force_online_enabled);
  locate_->setVisible(v.locate_shown);
  locate_->setEnabled(v.locate_enabled);
  bar_->update();
}

void CLogDrvInfoDlg::OnForceOnLine() {
  const int answer = CaptionedBox(
      App(),
      "Forcing a Logical Drive On Line should only be done in a power failure recovery situation.\n"
      "Doing so at any other time may result in Data Loss!\n\n"
      "Do you want to force the Logical Drive to the On Line state?",
      "Force Logical Drive On Line", plat::BoxIcon::Error, plat::BoxButtons::YesNo, 1);
  if (answer != plat::IDYES) return;
  // Returns no result: the model shows a box for each device that refuses, and the dialog closes
  // either way. Opening it again reads the new state.
  model_->ForceOnLine();
  accept();
}

void CLogDrvInfoDlg::OnConsistencyCheck() {
  // Stay keeps the dialog open, Close ends it without a status, and CloseAndShow ends it and then
  // brings up the check's status.
  const LogDrvInfoModel::CheckOutcome outcome = model_->ConsistencyCheck();
  if (outcome == LogDrvInfoModel::CheckOutcome::Stay) return;
  // The status comes after this dialog has gone.
  accept();
  // accept() hides the dialog without destroying it, so model_ is still usable here. The status
  // gets the parent widget, as this dialog is on its way out.
  if (outcome == LogDrvInfoModel::CheckOutcome::CloseAndShow) model_->ShowCheckStatus(parentWidget());
}

void CLogDrvInfoDlg::OnWriteCache() {
  // 0 also covers a declined question, where Show just repeats the unchanged view. After a failed
  // read the labels keep their former texts.
  if (model_->SwitchWriteCache() != 0) {
    App().ReportServerConnectError(this, App().m_nServer);
    return;
  }
  Show();
}

void CLogDrvInfoDlg::OnLocate() {
  if (!model_->Locate()) {
    App().ShowBox("Locate command failed. Cannot locate.", plat::BoxIcon::Error);
    return;
  }
  // The first locate has already been sent, so the timer covers only the repeats. It ticks while
  // the box below waits for its answer, and the stop after the box ends them.
  locate_timer_.start(kLocateMs);
  CaptionedBox(App(), "When finished, click 'OK'.", "Locating Device", plat::BoxIcon::Warning);
  locate_timer_.stop();
}

void CLogDrvInfoDlg::OnLocateTimer() {
  // A refused repeat ends the ticking without a message; the box stays open, and stopping the
  // timer once more in OnLocate does no harm.
  if (!model_->Locate()) locate_timer_.stop();
}

void RunLogicalDriveInfo(int number) {
  CClientApp &app = App();
  // Must precede the dialog, whose constructor reads the drive number from this field.
  app.m_nTarget = number;
  QWidget *parent = app.m_pControllerWnd ? qobject_cast<QWidget *>(app.m_pControllerWnd.data()) : nullptr;
  CLogDrvInfoDlg dialog(parent);
  // The error box has been shown by then, so the dialog is dropped without ever being run.
  if (dialog.FillResult() != 0) return;
  app.RunDialog(dialog);
}

} // namespace san
