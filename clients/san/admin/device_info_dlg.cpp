/*
 * Builds and runs two Qt dialogs that show one SCSI device, addressed by channel, target and LUN.
 * Data flows one way: a fill reads the device into a DeviceDialogView, and Apply copies that view
 * onto the widgets, matching them by object name. The larger dialog leaves requests and decisions
 * to DeviceInfoModel; its buttons run a model operation, then either show the new view or close.
 * The smaller one fills its view once through FillDeviceSummary. The two Open functions at the end
 * create the dialogs, run them if the fill succeeds and, for the larger one, finish the work that
 * must wait until it has closed.
 */
#include "clients/san/admin/device_info_dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "clients/common/shell/context_help.h"
#include "clients/platform/interaction.h"
#include "clients/san/admin/admin_support.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/state_box.h"

namespace san {
namespace {

constexpr int kLocateRepeatMs = 5000;
// Control-to-topic pairs of the two dialogs' help.
constexpr uint32_t kInfoHelp[] = {371,  0x20327, 2,    0x20328, 124,  0x20329, 123, 0x2032A, 151, 0x2032B,
                                  145,  0x2032C, 2526, 0x2032D, 2543, 0x2032F, 0,   0};
constexpr uint32_t kSummaryHelp[] = {2, 0x203BE, 1863, 0x203BF, 1854, 0x203C0, 1859, 0x203C1, 0, 0};

int HelpOf(const plat::HelpRequest &r) { return App().DoWinHelp(r); }

// This name is the link between the model's control ids and the widgets: id 371 becomes "idc371",
// which Apply searches for and parses back. A widget named differently is not reached by the view.
QString Id(int id) { return QString("idc%1").arg(id); }

// The line above the drive dialog's buttons that says whom they act on.
constexpr char kOperationsNote[] = "operationsNote";

QPushButton *Button(const char *text, int id, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(Id(id));
  // Push buttons in a QDialog are auto-default unless told otherwise, so Enter would press
  // whichever has the focus. Turning that off leaves Enter to Close, which is made the default
  // explicitly.
  b->setAutoDefault(false);
  return b;
}

// A caption and its value label (idc<id>) in the next row of grid.
QLabel *Field(QGridLayout *grid, int row, int column, const char *caption, int id, QWidget *parent) {
  auto *name = new QLabel(caption, parent);
  // The suffix keeps captions out of Apply's "idc plus digits" pattern, yet lets it find the
  // caption from the value's id and hide the two together.
  name->setObjectName(Id(id) + "_caption");
  auto *value = new QLabel(parent);
  value->setObjectName(Id(id));
  value->setMinimumWidth(110);
  value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  grid->addWidget(name, row, column);
  grid->addWidget(value, row, column + 1);
  return value;
}

// A static control that paints its whole area as one state box.
class StateBoxLabel : public QLabel {
public:
  StateBoxLabel(int id, QWidget *parent) : QLabel(parent) {
    setObjectName(Id(id));
    setFixedSize(18, 18);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    // The state arrives as a number in the label's text, so Apply can set it like any other field;
    // text that is no number counts as 0. The 18 by 18 label leaves a box of 16 by 16.
    DrawStateBox(p, rect().adjusted(0, 0, -2, -2), text().toInt());
  }
};

// The texts, enabled states and hidden controls of view on window.
void Apply(QWidget &window, const DeviceDialogView &view) {
  window.setWindowTitle(QString::fromStdString(view.caption));
  // Ids in the view that have no label in this window are skipped, so both dialogs can share this
  // function.
  for (const auto &[id, text] : view.text)
    if (auto *l = window.findChild<QLabel *>(Id(id))) {
      l->setText(QString::fromStdString(text));
      l->update();
    }
  // Walks the widgets rather than the view, so controls the view does not mention also get their
  // state set again. The pattern takes in buttons and group boxes as well as value labels.
  for (auto *w : window.findChildren<QWidget *>(QRegularExpression("^idc\\d+$"))) {
    // Drops the three letters of "idc": "idc2526" gives 2526.
    const int id = w->objectName().mid(3).toInt();
    w->setEnabled(view.Enabled(id));
    const bool hidden = view.hidden.count(id) != 0;
    // Sets the flag in both directions, so a control hidden by one view comes back when a later
    // view no longer lists it.
    w->setHidden(hidden);
    if (auto *caption = window.findChild<QWidget *>(Id(id) + "_caption")) caption->setHidden(hidden);
  }
  // The note's name has no digits and so escapes the loop above. The summary dialog has no such
  // label, hence the test.
  if (auto *note = window.findChild<QLabel *>(kOperationsNote)) {
    note->setText(QString::fromStdString(view.operations_note));
    note->setHidden(view.operations_note.empty());
  }
}

} // namespace

// ---- CDeviceInfoDlg

CDeviceInfoDlg::CDeviceInfoDlg(QWidget *parent) : CDeviceInfoDlg(App().m_nChannel, App().m_nTarget, 0, parent) {}

CDeviceInfoDlg::CDeviceInfoDlg(int channel, int target, int lun, QWidget *parent) : QDialog(parent) {
  setObjectName("CDeviceInfoDlg");
  setWindowTitle("Device Information");
  // The model takes the server and controller numbers from the application here, so they are fixed
  // from the dialog's creation, before Open reads anything.
  model_ = std::make_unique<DeviceInfoModel>(App(), channel, target, lun);
  Build();
  new common::ContextHelp(this, kInfoHelp, HelpOf);
  locate_timer_.setInterval(kLocateRepeatMs);
  connect(&locate_timer_, &QTimer::timeout, this, [this] { OnLocateTimer(); });
}

void CDeviceInfoDlg::Build() {
  using namespace devctl;
  auto *layout = new QVBoxLayout(this);
  auto *inquiry = new QGroupBox("Inquiry Data", this);
  auto *g = new QGridLayout(inquiry);
  Field(g, 0, 0, "Vendor:", kVendor, this);
  Field(g, 1, 0, "Product:", kProduct, this);
  Field(g, 2, 0, "Revision:", kRevision, this);
  Field(g, 3, 0, "Serial No.:", kSerial, this);
  Field(g, 4, 0, "ANSI Version:", kAnsi, this);
  Field(g, 0, 2, "Soft Reset:", kSoftReset, this);
  Field(g, 1, 2, "Sync:", kSync, this);
  Field(g, 2, 2, "Linked:", kLinked, this);
  Field(g, 3, 2, "CmdQue:", kCmdQue, this);
  Field(g, 4, 2, "Enclosure:", kEnclosureNumber, this);
  layout->addWidget(inquiry);

  auto *transfer = new QGroupBox("Transfer and Size", this);
  auto *t = new QGridLayout(transfer);
  Field(t, 0, 0, "Bus Width:", kBusWidth, this);
  Field(t, 1, 0, "Nego. Bus Width:", kNegoWidth, this);
  Field(t, 2, 0, "Nego. Transfer Speed:", kNegoSpeed, this);
  Field(t, 3, 0, "Loop ID:", kLoopId, this);
  Field(t, 0, 2, "Physical Size:", kPhysSize, this);
  Field(t, 1, 2, "Config. Size:", kConfigSize, this);
  Field(t, 2, 2, "Sector Size:", kSectorSize, this);
  layout->addWidget(transfer);

  auto *errors = new QGroupBox("Errors", this);
  auto *e = new QGridLayout(errors);
  Field(e, 0, 0, "Soft:", kSoft, this);
  Field(e, 0, 2, "Hard:", kHard, this);
  Field(e, 1, 0, "Parity:", kParity, this);
  Field(e, 1, 2, "Misc:", kMisc, this);
  layout->addWidget(errors);

  auto *state = new QGridLayout;
  Field(state, 0, 0, "Status:", kStatus, this);
  auto *failure = new QGroupBox("Failure Indicator", this);
  // The group and the label inside it both carry ids, because the model hides and reveals them as
  // a pair.
  failure->setObjectName(Id(kFailureGroup));
  auto *f = new QHBoxLayout(failure);
  auto *cause = new QLabel(failure);
  cause->setObjectName(Id(kFailureText));
  cause->setFont(QFont("Monospace"));
  f->addWidget(cause);
  state->addWidget(failure, 1, 0, 1, 2);
  layout->addLayout(state);

  auto *note = new QLabel(this);
  note->setObjectName(kOperationsNote);
  note->setWordWrap(true);
  note->hide();
  layout->addWidget(note);

  auto *buttons = new QGridLayout;
  const struct {
    const char *text;
    int id;
    void (DeviceInfoModel::*operation)();
  } operations[] = {{"Rebuild", kRebuild, &DeviceInfoModel::Rebuild},
                    {"Make Hot Spare", kMakeHotSpare, &DeviceInfoModel::MakeHotSpare},
                    {"Make Offline", kMakeOffline, &DeviceInfoModel::MakeOffline},
                    {"Make Online", kMakeOnline, &DeviceInfoModel::MakeOnline},
                    {"Reset Errors", kResetErrors, &DeviceInfoModel::ResetErrors},
                    {"Prepare to Remove", kPrepareRemove, &DeviceInfoModel::PrepareToRemove}};
  int n = 0;
  for (const auto &o : operations) {
    QPushButton *b = Button(o.text, o.id, this);
    // Four buttons to a row: the six operations take row 0 and the first two cells of row 1.
    // Locate follows with n = 6 at row 1, column 2, which leaves column 3 for Close. Another
    // operation would push Locate onto Close's fixed cell.
    buttons->addWidget(b, n / 4, n % 4);
    ++n;
    // Captured by value, since the table is local to Build and is gone by the time a button is
    // clicked.
    auto operation = o.operation;
    connect(b, &QPushButton::clicked, this, [this, operation] { Run(operation); });
  }
  QPushButton *locate = Button("Locate", kLocate, this);
  buttons->addWidget(locate, n / 4, n % 4);
  connect(locate, &QPushButton::clicked, this, [this] { Locate(); });
  QPushButton *close = Button("Close", kClose, this);
  close->setDefault(true);
  buttons->addWidget(close, 1, 3);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  layout->addLayout(buttons);
}

// On false no view has been applied and the dialog must not be run; OpenDeviceInfo then takes over
// the refresh that reject would have done.
bool CDeviceInfoDlg::Open() {
  if (!model_->Fill()) return false;
  Show();
  return true;
}

void CDeviceInfoDlg::Show() { Apply(*this, model_->View()); }

void CDeviceInfoDlg::Run(void (DeviceInfoModel::*operation)()) {
  ((*model_).*operation)();
  // The operations change the model's view or ask for closing, but never touch widgets; this is
  // where their outcome reaches the window.
  if (model_->CloseRequested()) reject();
  else Show();
}

void CDeviceInfoDlg::Locate() {
  CClientApp &app = App();
  // The first request goes out before the timer starts, so a device that cannot be located is
  // reported at once and no repeat begins.
  if (model_->LocateOnce() != 0) {
    CaptionedBox(app, "Locate command failed. Cannot locate.", "", plat::BoxIcon::Warning);
    return;
  }
  // The request is repeated every 5 seconds for as long as the box is up: the timer starts just
  // before it and stops when it returns.
  locate_timer_.start();
  CaptionedBox(app, "When finished, click 'OK'.", "Locating Device", plat::BoxIcon::Warning);
  locate_timer_.stop();
}

void CDeviceInfoDlg::OnLocateTimer() {
  // A failed repeat ends the repeating without a second box; the one Locate opened stays until the
  // user answers it.
  if (model_->LocateOnce() != 0) locate_timer_.stop();
}

void CDeviceInfoDlg::reject() {
  // Close, Escape and an operation that asks for closing all come through here, so the timer is
  // stopped and the controller window refreshed on each of these ways out.
  locate_timer_.stop();
  if (model_->RefreshOnClose()) App().RefreshControllerWindow();
  QDialog::reject();
}

// ---- CDeviceSummaryDlg

CDeviceSummaryDlg::CDeviceSummaryDlg(QWidget *parent)
    : CDeviceSummaryDlg(App().m_nChannel, App().m_nTarget, 0, parent) {}

CDeviceSummaryDlg::CDeviceSummaryDlg(int channel, int target, int lun, QWidget *parent)
    : QDialog(parent), channel_(channel), target_(target), lun_(lun) {
  setObjectName("CDeviceSummaryDlg");
  setWindowTitle("Device Information");
  Build();
  new common::ContextHelp(this, kSummaryHelp, HelpOf);
}

void CDeviceSummaryDlg::Build() {
  using namespace devctl;
  auto *layout = new QVBoxLayout(this);
  auto *g = new QGridLayout;
  Field(g, 0, 0, "Vendor:", kVendor, this);
  Field(g, 1, 0, "Product:", kProduct, this);
  Field(g, 2, 0, "Revision:", kRevision, this);
  Field(g, 3, 0, "ANSI Version:", kAnsi, this);
  Field(g, 4, 0, "Bus Width:", kBusWidth, this);
  Field(g, 0, 2, "Soft Reset:", kSoftReset, this);
  Field(g, 1, 2, "Sync:", kSync, this);
  Field(g, 2, 2, "Linked:", kLinked, this);
  Field(g, 3, 2, "CmdQue:", kCmdQue, this);
  Field(g, 4, 2, "Transfer Speed:", kNegoSpeed, this);
  Field(g, 5, 0, "BusWidth:", kNegoWidth, this);
  layout->addLayout(g);
  auto *group = new QGroupBox("Enclosure Status:", this);
  group->setObjectName(Id(kEnclosureGroup));
  auto *boxes = new QGridLayout(group);
  const struct {
    const char *caption;
    int id;
  } elements[] = {{"Power:", kPowerBox}, {"Temperature:", kTempBox}, {"Fan:", kFanBox}};
  int column = 0;
  for (const auto &el : elements) {
    auto *caption = new QLabel(el.caption, group);
    // Named by hand with the suffix Field uses, because Field would create a plain label instead
    // of a state box.
    caption->setObjectName(Id(el.id) + "_caption");
    boxes->addWidget(caption, 0, column++);
    boxes->addWidget(new StateBoxLabel(el.id, group), 0, column++);
  }
  layout->addWidget(group);
  auto *row = new QHBoxLayout;
  row->addStretch();
  QPushButton *close = Button("Close", devctl::kClose, this);
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  row->addWidget(close);
  layout->addLayout(row);
}

bool CDeviceSummaryDlg::Open() {
  // The cell kind is read at this moment and decides whether the enclosure boxes appear, so it has
  // to be set before the call.
  if (!FillDeviceSummary(App(), channel_, target_, lun_, m_nCellKind, view_)) return false;
  Apply(*this, view_);
  // Fits the window to what is left after Apply may have hidden the enclosure group.
  adjustSize();
  return true;
}

// ---- Openers

void OpenDeviceInfo(int channel, int target, int lun) {
  CClientApp &app = App();
  CDeviceInfoDlg dialog(channel, target, lun, qobject_cast<QWidget *>(app.m_pControllerWnd.data()));
  // When the fill fails, the dialog never runs and its reject is never called, so the refresh the
  // model asks for is done here.
  if (dialog.Open()) app.RunDialog(dialog);
  else if (dialog.Model().RefreshOnClose()) app.RefreshControllerWindow();
  // Called after the dialog has finished, so the status window of a rebuild does not open on top
  // of it.
  dialog.Model().AfterClose();
}

void OpenDeviceSummary(int channel, int target, int lun, int cell_kind) {
  CClientApp &app = App();
  CDeviceSummaryDlg dialog(channel, target, lun, qobject_cast<QWidget *>(app.m_pControllerWnd.data()));
  // Must precede Open, which passes the kind on to the fill.
  dialog.m_nCellKind = cell_kind;
  if (dialog.Open()) app.RunDialog(dialog);
}

} // namespace san
