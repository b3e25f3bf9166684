/*
 * Builds the information dialogs for array controllers, host adapters and single devices, and
 * fills them from the loaded views. The constructors just lay out controls; Load has to succeed
 * before a dialog is shown, and otherwise the opener reports a connection error and shows none.
 * View and widgets are tied by control id: AddRows names a value label "idc" plus its id, and
 * SetTexts finds it by that name. Buttons that lead elsewhere end the dialog first and queue a
 * menu command on the main frame.
 */
#include "clients/host/admin/controller_info_dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

#include "clients/common/shell/state_box.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/dialog_help.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/shell/server_list.h"

namespace host {
namespace {
constexpr uint32_t kPciHelp = 0x00020083, kAdapterHelp = 0x00020278, kSummaryHelp = 0x00020243;
// Control id and help number in turn, closed by a pair of zeros; a button added to the dialog
// needs its own pair here.
constexpr uint32_t kPciHelpPairs[] = {372, kPciHelp, 1, kPciHelp, 0, 0};
constexpr uint32_t kAdapterHelpPairs[] = {372, kAdapterHelp, 275, kAdapterHelp, 1, kAdapterHelp, 0, 0};
constexpr uint32_t kSummaryHelpPairs[] = {1854, kSummaryHelp, 1859, kSummaryHelp, 1863, kSummaryHelp, 1, kSummaryHelp, 0, 0};

struct Row {
  const char *label;
  int id;
};
// The size is written out and must match the rows: too small does not compile, too large leaves
// rows with a null label and id 0.
constexpr std::array<Row, 17> kPciRows{{{"Model:", 1715},
                                        {"Firmware Version:", 121},
                                        {"BIOS Version:", 1791},
                                        {"Flash Size:", 204},
                                        {"Cache Size:", 119},
                                        {"Battery Backup Unit:", 1736},
                                        {"Bus Type:", 1950},
                                        {"Bus Number:", 1737},
                                        {"Slot:", 1539},
                                        {"Interrupt:", 378},
                                        {"Channels:", 376},
                                        {"Physical Devices:", 375},
                                        {"Max. Physical Devices:", 202},
                                        {"Logical Drives:", 1541},
                                        {"Max. Logical Drives:", 203},
                                        {"Bus Width:", 1945},
                                        {"Bus Speed:", 1947}}};
constexpr std::array<Row, 12> kAdapterRows{{{"Model:", 1715},
                                            {"Firmware Version:", 121},
                                            {"Flash Size:", 204},
                                            {"Bus Type:", 1950},
                                            {"Bus Number:", 1737},
                                            {"Slot:", 1539},
                                            {"Interrupt:", 378},
                                            {"Channels:", 376},
                                            {"Physical Devices:", 375},
                                            {"Max. Physical Devices:", 202},
                                            {"Bus Width:", 1945},
                                            {"Bus Speed:", 1947}}};
constexpr std::array<Row, 11> kSummaryRows{{{"Vendor:", 361},
                                            {"Product:", 364},
                                            {"Revision:", 367},
                                            {"ANSI Version:", 1913},
                                            {"Bus Width:", 1912},
                                            {"Nego. Bus Width:", 1934},
                                            {"Nego. Transfer Speed:", 1937},
                                            {"Soft Reset:", 369},
                                            {"Sync:", 365},
                                            {"Linked:", 366},
                                            {"CmdQue:", 370}}};

// Made without a parent; the layout it is added to hands it over to the dialog, which then deletes
// it.
QPushButton *Button(const char *text, int id) {
  auto *button = new QPushButton(text);
  button->setObjectName(QString("idc%1").arg(id));
  return button;
}

// The rows as label and value; the value labels carry the ids. Hidden ids
// hide both.
template <size_t N>
void AddRows(QGridLayout *grid, const std::array<Row, N> &rows, std::initializer_list<int> hidden, const char *initial) {
  for (size_t i = 0; i < N; ++i) {
    auto *label = new QLabel(rows[i].label);
    auto *value = new QLabel(initial);
    value->setObjectName(QString("idc%1").arg(rows[i].id));
    value->setMinimumWidth(110);
    grid->addWidget(label, int(i), 0);
    grid->addWidget(value, int(i), 1);
    // Hidden rows are still created and named, so SetTexts can write to them without a special
    // case.
    for (int id : hidden)
      if (id == rows[i].id) label->hide(), value->hide();
  }
}

void SetTexts(QWidget &dialog, const InfoView &view) {
  dialog.setWindowTitle(QString::fromStdString(view.caption));
  // A text whose id has no label is skipped, and a label whose id has no text keeps its initial
  // one. So a new row needs its id both in the row table and in the load's texts.
  for (const auto &[id, text] : view.texts)
    if (auto *label = dialog.findChild<QLabel *>(QString("idc%1").arg(id))) label->setText(QString::fromStdString(text));
}

// Posts a menu command to the frame's router, after the dialog's end.
void PostCommand(CClientApp &app, uint32_t command) {
  QWidget *frame = app.m_MainFrame;
  // Without a main frame there is nothing to queue on, and the command is dropped.
  if (!frame) return;
  // Queued, so the command runs from the event loop and not inside the click handler while the
  // dialog is still ending. The lambda holds app by reference, so app must still exist when it
  // runs; Qt discards the call if the frame is destroyed first.
  QMetaObject::invokeMethod(frame, [&app, command] { app.m_Commands.Run(command); }, Qt::QueuedConnection);
}

// Falls back to the dialog's own modal loop when no interaction object is set.
int Run(CClientApp &app, QDialog &dialog) { return app.m_Interaction ? app.m_Interaction->RunDialog(dialog) : dialog.exec(); }
} // namespace

StateBox::StateBox(int id, QWidget *parent) : QWidget(parent) {
  setObjectName(QString("idc%1").arg(id));
  setFixedSize(18, 18);
}

// Stores the state and schedules a repaint; the box is drawn later, in paintEvent.
void StateBox::SetState(int state) {
  state_ = state;
  update();
}

void StateBox::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // Two pixels are left free at the right and bottom, so the 18 pixel widget holds a 16 pixel box.
  common::DrawStateBox(painter, QRect(0, 0, width() - 2, height() - 2), state_);
}

ControllerInfoDialog::ControllerInfoDialog(QWidget *parent, CClientApp &app, bool array_controller)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint), app_(app), array_controller_(array_controller) {
  auto *grid = new QGridLayout;
  // An array controller's values start as N/A, which is what remains in the BIOS row when no
  // version was read. Its bus width and bus speed rows are created but hidden; the adapter dialog
  // shows them.
  if (array_controller)
    AddRows(grid, kPciRows, {1945, 1947}, "N/A");
  else
    AddRows(grid, kAdapterRows, {}, "");
  options_ = Button("Controller Options...", 372);
  // The statistics view's one way in: shown in both dialogs, so that a
  // user can reach it.
  statistics_ = Button("View Statistics...", 275);
  QPushButton *close = Button("Close", 1);
  auto *buttons = new QVBoxLayout;
  buttons->addWidget(close);
  buttons->addWidget(options_);
  buttons->addWidget(statistics_);
  // The dialog is accepted before the command is posted, so its modal run can end before the
  // command starts. The options button below keeps the same order.
  connect(statistics_, &QPushButton::clicked, this, [this] {
    accept();
    PostCommand(app_, cmd::kStatistics);
  });
  buttons->addStretch();
  auto *layout = new QHBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(options_, &QPushButton::clicked, this, [this] {
    accept();
    PostCommand(app_, cmd::kControllerOptions);
  });
}

int ControllerInfoDialog::Load() {
  const int result = array_controller_ ? LoadPciControllerInfo(app_, view_) : LoadHostAdapterInfo(app_, view_);
  // Returns before a label or button is touched, leaving the dialog as constructed; the opener
  // then discards it unseen.
  if (result != 0) return result;
  SetTexts(*this, view_);
  options_->setEnabled(view_.options_enabled);
  options_->setVisible(view_.options_shown);
  // Grey while the command's own rule refuses it (a view already open, busy).
  statistics_->setEnabled(app_.m_Commands.IsEnabled(cmd::kStatistics));
  return 0;
}

// Adds just the name, title and help to the shared base, where true selects the array controller's
// rows and its load. The title set here lasts until Load puts the view's caption in its place.
CPciControllerInfoDlg::CPciControllerInfoDlg(QWidget *parent, CClientApp &app) : ControllerInfoDialog(parent, app, true) {
  setObjectName("CPciControllerInfoDlg");
  setWindowTitle("Controller Information");
  InstallDialogHelp(this, kPciHelpPairs);
}

// The same shared base with false, which selects the adapter rows and LoadHostAdapterInfo.
CHostAdapterInfoDlg::CHostAdapterInfoDlg(QWidget *parent, CClientApp &app) : ControllerInfoDialog(parent, app, false) {
  setObjectName("CHostAdapterInfoDlg");
  setWindowTitle("Controller Information");
  InstallDialogHelp(this, kAdapterHelpPairs);
}

// Stores the device's address and kind for Load and sends nothing itself.
CDeviceSummaryDlg::CDeviceSummaryDlg(uint8_t channel_, uint8_t target_, uint8_t lun_, int kind_, QWidget *parent,
                                     CClientApp &app)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint), channel(channel_), target(target_), lun(lun_),
      kind(kind_), app_(app) {
  setObjectName("CDeviceSummaryDlg");
  setWindowTitle("Device Information");
  auto *grid = new QGridLayout;
  AddRows(grid, kSummaryRows, {}, "");
  enclosure_ = new QGroupBox("Enclosure Status:");
  auto *states = new QGridLayout(enclosure_);
  // Load finds the boxes by these same ids, so a number changed here must change there too, or the
  // lookup yields null.
  const std::array<Row, 3> boxes{{{"Power", 1854}, {"Temperature", 1859}, {"Fan", 1863}}};
  for (size_t i = 0; i < boxes.size(); ++i) {
    // The boxes become children of the group that owns this layout, so hiding the group hides them
    // as well.
    states->addWidget(new StateBox(boxes[i].id), int(i), 0);
    states->addWidget(new QLabel(boxes[i].label), int(i), 1);
  }
  QPushButton *close = Button("Close", 1);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(enclosure_);
  layout->addWidget(close, 0, Qt::AlignRight);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  InstallDialogHelp(this, kSummaryHelpPairs);
}

int CDeviceSummaryDlg::Load() {
  if (LoadDeviceSummary(app_, channel, target, lun, kind, view_) != 0) return -1;
  SetTexts(*this, view_);
  // The group shows only for an enclosure on the old interface; the
  // dialog grows by it then.
  enclosure_->setVisible(view_.enclosure);
  // findChild also searches below direct children, so it reaches the boxes inside the group. The
  // states are set even while the group is hidden; they are then the view's default 0.
  findChild<StateBox *>("idc1863")->SetState(view_.fan);
  findChild<StateBox *>("idc1854")->SetState(view_.power);
  findChild<StateBox *>("idc1859")->SetState(view_.temperature);
  // Comes after the group's visibility is settled, because a hidden group takes no room in the
  // layout.
  adjustSize();
  return 0;
}

void RunControllerInformation(CClientApp &app, bool array_controller, QWidget *parent) {
  // Held by the base type, so that loading, the warning and the modal run are written once for
  // both dialogs.
  std::unique_ptr<ControllerInfoDialog> dialog;
  if (array_controller)
    dialog = std::make_unique<CPciControllerInfoDlg>(parent, app);
  else
    dialog = std::make_unique<CHostAdapterInfoDlg>(parent, app);
  if (dialog->Load() != 0) {
    ReportServerConnectError(app, size_t(app.m_CurrentServer.load()));
    return;
  }
  // Shown before the dialog, not over it. Only the array controller's load sets this flag, so a
  // host adapter never brings up the box.
  if (dialog->View().bios_missing) app.ShowBox(kNoBiosVersion, plat::BoxIcon::Warning);
  Run(app, *dialog);
}

void RunDeviceSummary(CClientApp &app, int channel, int target, int lun, int kind, QWidget *parent) {
  // The numbers are narrowed to bytes, so they must lie within 0 to 255: 256 would address 0.
  CDeviceSummaryDlg dialog(uint8_t(channel), uint8_t(target), uint8_t(lun), kind, parent, app);
  if (dialog.Load() != 0) {
    ReportServerConnectError(app, size_t(app.m_CurrentServer.load()));
    return;
  }
  Run(app, dialog);
}

} // namespace host
