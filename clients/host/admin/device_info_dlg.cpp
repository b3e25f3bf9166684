/*
 * Shows one disk in a modal window and keeps its widgets in step with a DeviceInfoModel, which
 * does the reading, deciding and sending. The constructor only builds widgets; Load must succeed
 * before the window has anything to show. Widgets are found again by object name, "idc" plus the
 * control id, so Build and Bind share nothing but those ids. A button's handler runs one model
 * operation, and AfterOperation then either copies the reloaded view into the widgets or ends the
 * dialog. Locate works differently: a timer repeats its command while a message box is open.
 */
#include "clients/host/admin/device_info_dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

#include "clients/host/admin/patrol_read_dlg.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/dialog_help.h"
#include "clients/host/shell/server_list.h"
#include "clients/host/shell/view_seams.h"

namespace host {
namespace {
using namespace devinfo;
// Milliseconds between two locate commands while the box is open, so about five a second.
constexpr int kLocateMs = 200;
constexpr uint32_t kHelp = 0x00020084;
// Control id and help value in turn, closed by a pair of zeros. The 2 is the id Build gives the
// Close button.
constexpr uint32_t kHelpPairs[] = {kRebuild,  kHelp, kMakeHotSpare, kHelp, kMakeReady, kHelp, kMakeOffline, kHelp,
                                   kMakeOnline, kHelp, kResetErrors, kHelp, kLocate,  kHelp, kPfaInfo,     kHelp,
                                   2,         kHelp, 0,             0};
// Ids used by this dialog alone. The names ending in Label are captions, which need an id only
// where code has to find them again.
constexpr int kPfaCountLabel = 2541, kLoopIdLabel = 2543, kLoopId = 2544, kFailureLabel = 2548, kFailure = 2549;

// The object name is what Bind searches for: id 361 becomes "idc361". The label has no parent
// here; it gets one, and with it an owner, when its layout belongs to a widget.
QLabel *Value(int id) {
  auto *label = new QLabel;
  label->setObjectName(QString("idc%1").arg(id));
  label->setMinimumWidth(120);
  return label;
}

QPushButton *Button(const char *text, int id) {
  auto *button = new QPushButton(text);
  button->setObjectName(QString("idc%1").arg(id));
  return button;
}
} // namespace

CDeviceInfoDlg::CDeviceInfoDlg(QWidget *parent, CClientApp &app)
    : CDeviceInfoDlg(uint8_t(app.m_CurrentChannel), uint8_t(app.m_CurrentTarget), 0, parent, app) {}

// Nothing is read from the device here, so the caller has to run Load and check its result before
// showing the dialog.
CDeviceInfoDlg::CDeviceInfoDlg(uint8_t channel, uint8_t target, uint8_t lun, QWidget *parent, CClientApp &app)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint), app_(app), model_(app, channel, target, lun) {
  setObjectName("CDeviceInfoDlg");
  setWindowTitle("Device Information");
  Build();
  connect(&locate_timer_, &QTimer::timeout, this, [this] {
    // The isActive test keeps a timeout that arrives after the timer was stopped from sending
    // another command. A refused command ends the repetition, although the box stays open until
    // the user closes it.
    if (locate_timer_.isActive() && !model_.Locate()) locate_timer_.stop();
  });
  InstallDialogHelp(this, kHelpPairs);
}

void CDeviceInfoDlg::Build() {
  auto *inquiry = new QGroupBox("Inquiry Data");
  auto *inquiry_grid = new QGridLayout(inquiry);
  const std::array<std::pair<const char *, int>, 10> inquiry_rows{{{"Vendor :", kVendor},
                                                                   {"Product :", kProduct},
                                                                   {"Revision :", kRevision},
                                                                   {"Serial :", kSerial},
                                                                   {"ANSI Version :", kAnsi},
                                                                   {"Soft Reset :", kSoftReset},
                                                                   {"Sync :", kSync},
                                                                   {"Linked :", kLinked},
                                                                   {"CmdQue :", kCmdQue},
                                                                   {"Bus Width :", kBusWidth}}};
  for (size_t i = 0; i < inquiry_rows.size(); ++i) {
    inquiry_grid->addWidget(new QLabel(inquiry_rows[i].first), int(i), 0);
    inquiry_grid->addWidget(Value(inquiry_rows[i].second), int(i), 1);
  }
  auto *status = new QGroupBox("Device State");
  auto *status_grid = new QGridLayout(status);
  const std::array<std::pair<const char *, int>, 14> status_rows{{{"State :", kState},
                                                                  {"Nego. Transfer Speed :", kNegoSpeed},
                                                                  {"Nego. Bus Width :", kNegoBusWidth},
                                                                  {"Sector Size :", kSectorSize},
                                                                  {"Physical Capacity :", kPhysicalCapacity},
                                                                  {"Configured Size :", kConfiguredSize},
                                                                  {"Soft Errors :", kSoftErrors},
                                                                  {"Hard Errors :", kHardErrors},
                                                                  {"Parity Errors :", kParityErrors},
                                                                  {"Misc Errors :", kMiscErrors},
                                                                  {"MRIE Mode :", kMrie},
                                                                  {"PFA Count :", kPfaCount},
                                                                  {"Loop ID :", kLoopId},
                                                                  {"Failure Indicator :", kFailure}}};
  for (size_t i = 0; i < status_rows.size(); ++i) {
    auto *label = new QLabel(status_rows[i].first);
    const int id = status_rows[i].second;
    // Bind must hide the PFA caption together with its value, so that caption needs a name of its
    // own. Captions of ordinary rows are never looked up and get an empty one.
    label->setObjectName(id == kPfaCount      ? QString("idc%1").arg(kPfaCountLabel)
                         : id == kLoopId      ? QString("idc%1").arg(kLoopIdLabel)
                         : id == kFailure     ? QString("idc%1").arg(kFailureLabel)
                                              : QString());
    QLabel *value = Value(id);
    status_grid->addWidget(label, int(i), 0);
    status_grid->addWidget(value, int(i), 1);
    // The loop position and the failure indicator are not shown by this client.
    if (id == kLoopId || id == kFailure) label->hide(), value->hide();
  }
  auto *buttons = new QVBoxLayout;
  QPushButton *close = Button("Close", 2);
  const std::array<std::pair<const char *, int>, 8> operations{{{"Rebuild", kRebuild},
                                                                {"Make Hot Spare", kMakeHotSpare},
                                                                {"Make Ready", kMakeReady},
                                                                {"Make Offline", kMakeOffline},
                                                                {"Make Online", kMakeOnline},
                                                                {"Reset Errors", kResetErrors},
                                                                {"Locate...", kLocate},
                                                                {"PFA Info...", kPfaInfo}}};
  buttons->addWidget(close);
  for (const auto &[text, id] : operations) buttons->addWidget(Button(text, id));
  buttons->addStretch();
  // Setting this grid on the dialog makes the groups and buttons its children. ButtonOf searches
  // those children, so the connections below must come after the three add calls; earlier it would
  // return null and the clicks would go nowhere.
  auto *grid = new QGridLayout(this);
  grid->addWidget(inquiry, 0, 0);
  grid->addWidget(status, 0, 1);
  grid->addLayout(buttons, 0, 2);
  // reject is virtual, so Close runs this class's override and a changed disk still refreshes the
  // controller view.
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonOf(kRebuild), &QPushButton::clicked, this, [this] { OnRebuild(); });
  connect(ButtonOf(kMakeHotSpare), &QPushButton::clicked, this, [this] { OnMakeHotSpare(); });
  // Make Ready and Make Hot Spare share a handler, and the model is not told which of the two was
  // pressed.
  connect(ButtonOf(kMakeReady), &QPushButton::clicked, this, [this] { OnMakeHotSpare(); });
  connect(ButtonOf(kMakeOffline), &QPushButton::clicked, this, [this] { OnMakeOffline(); });
  connect(ButtonOf(kMakeOnline), &QPushButton::clicked, this, [this] { OnMakeOnline(); });
  connect(ButtonOf(kResetErrors), &QPushButton::clicked, this, [this] { OnResetErrors(); });
  connect(ButtonOf(kLocate), &QPushButton::clicked, this, [this] { OnLocate(); });
  connect(ButtonOf(kPfaInfo), &QPushButton::clicked, this, [this] { OnPfaInfo(); });
}

// Gives null for an id without a button. Callers use the result unchecked, so they may pass only
// ids that Build has created.
QPushButton *CDeviceInfoDlg::ButtonOf(int id) const { return findChild<QPushButton *>(QString("idc%1").arg(id)); }

// On failure the widgets keep what they showed before, because Bind is skipped.
int CDeviceInfoDlg::Load() {
  if (model_.Load() != 0) return -1;
  Bind();
  return 0;
}

// Can run any number of times: it overwrites texts, visibility and enabled state from the model's
// current view. A label whose id is not among the view's texts keeps its old text, and a text
// without a label is skipped.
void CDeviceInfoDlg::Bind() {
  const DeviceInfoModel::View &v = model_.Shown();
  setWindowTitle(QString::fromStdString(v.caption));
  for (const auto &[id, text] : v.texts)
    if (auto *label = findChild<QLabel *>(QString("idc%1").arg(id))) label->setText(QString::fromStdString(text));
  for (int id : {kPfaCount, kPfaCountLabel})
    if (auto *label = findChild<QLabel *>(QString("idc%1").arg(id))) label->setVisible(v.pfa_count_shown);
  ButtonOf(kMakeOffline)->setText("Make Offline");
  ButtonOf(kMakeOffline)->setEnabled(v.state.make_offline);
  ButtonOf(kMakeOnline)->setEnabled(v.state.make_online);
  ButtonOf(kRebuild)->setEnabled(v.state.rebuild);
  ButtonOf(kResetErrors)->setEnabled(v.state.reset_errors);
  // These two buttons carry separate shown and enabled flags, because the model can swap one for
  // the other as well as grey them. The four above are only greyed, the two below only hidden.
  ButtonOf(kMakeHotSpare)->setVisible(v.make_hot_spare_shown);
  ButtonOf(kMakeHotSpare)->setEnabled(v.make_hot_spare_enabled);
  ButtonOf(kMakeReady)->setVisible(v.make_ready_shown);
  ButtonOf(kMakeReady)->setEnabled(v.make_ready_enabled);
  ButtonOf(kLocate)->setVisible(v.locate_shown);
  ButtonOf(kPfaInfo)->setVisible(v.pfa_shown);
}

// Takes the result of the reload that ends a model operation. On failure the early return matters:
// Bind would otherwise show a view whose load did not succeed.
void CDeviceInfoDlg::AfterOperation(int loaded) {
  if (loaded != 0) {
    ReportServerConnectError(app_, size_t(app_.m_CurrentServer.load()));
    done(0);
    return;
  }
  Bind();
}

// The model answers with a close flag here, not a load result, so there is nothing to bind: true
// closes the dialog, false leaves the controls as they were.
void CDeviceInfoDlg::OnRebuild() {
  if (model_.Rebuild()) done(0);
}

void CDeviceInfoDlg::OnMakeHotSpare() { AfterOperation(model_.MakeHotSpare()); }
void CDeviceInfoDlg::OnMakeOffline() { AfterOperation(model_.MakeOffline()); }
void CDeviceInfoDlg::OnMakeOnline() { AfterOperation(model_.MakeOnline()); }
void CDeviceInfoDlg::OnResetErrors() { AfterOperation(model_.ResetErrors()); }

// The first command goes out at once, so a controller that refuses it brings up no box. The timer
// has to start before ShowBox, since the repeats are sent while the box waits for its answer; a
// box open for one second adds up to five commands to the first. Without an interaction object the
// timer is stopped straight away and only the first command is sent.
void CDeviceInfoDlg::OnLocate() {
  if (!model_.Locate()) return;
  locate_timer_.start(kLocateMs);
  plat::BoxRequest box;
  box.text = kLocateDeviceBox;
  box.caption = "Locate Device";
  box.icon = plat::BoxIcon::Warning;
  if (app_.m_Interaction) app_.m_Interaction->ShowBox(box);
  locate_timer_.stop();
}

// Opens on top of this dialog for the same channel and target; the LUN is not passed on. The
// dialog lives on the stack, so it must be run modally.
void CDeviceInfoDlg::OnPfaInfo() {
  CPfaInfoDlg dialog(model_.Channel(), model_.Target(), this, app_);
  if (app_.m_Interaction) app_.m_Interaction->RunDialog(dialog);
  else dialog.exec();
}

// Stops the timer first, so no locate command follows the closing. The view is refreshed only when
// an operation changed something, and only if a controller view exists. The base call comes last
// because it closes the dialog.
void CDeviceInfoDlg::reject() {
  locate_timer_.stop();
  if (model_.Changed())
    if (ControllerViewApi *view = app_.ControllerView()) view->RefreshAll();
  QDialog::reject();
}

// Loads before showing, so an unreadable device gives just the connection error and never an empty
// window. The three numbers must lie within 0 to 255, as the casts keep only the low eight bits.
void RunDeviceInfo(CClientApp &app, int channel, int target, int lun, QWidget *parent) {
  CDeviceInfoDlg dialog(uint8_t(channel), uint8_t(target), uint8_t(lun), parent, app);
  if (dialog.Load() != 0) {
    ReportServerConnectError(app, size_t(app.m_CurrentServer.load()));
    return;
  }
  if (app.m_Interaction) app.m_Interaction->RunDialog(dialog);
  else dialog.exec();
}

} // namespace host
