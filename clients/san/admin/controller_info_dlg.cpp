/*
 * Reads a controller's data over the server connection and shows it as a grid of labelled texts,
 * with buttons that act on the partner controller. The base class builds the grid and handles the
 * buttons; each derived constructor does its reads at once, fills the labels and sets loaded_ as
 * its last step. A failed required read reports the error and leaves loaded_ false, so
 * OnControllerInformation tests Loaded() before running the dialog. The reads share the
 * connection's m_Buffer, so a reply must be used or copied before the next request.
 */
#include "clients/san/admin/controller_info_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "clients/common/shell/context_help.h"
#include "clients/san/admin/admin_support.h"
#include "clients/san/admin/phys_dev_options_dlg.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/partner_control.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/command_rules.h"
#include "clients/san/shell/main_frame.h"
#include "protocol/kivs_passthru.h"

namespace san {
namespace {

constexpr int kKill = 2272, kRelinquish = 2273, kOptions = 372;
constexpr size_t kRecordAt = 16; // the server record after the reply header
constexpr uint8_t kOpDualStatus = 85, kOpReport = 28;
// Stands in for the port number when command 85 fails, because 0 would look like a value that was
// read.
constexpr uint32_t kPortWordUnread = 255;
// Offset of the status word in the information record; the byte after it holds bits 8-15, the
// dual-controller status.
constexpr size_t kInfoStatusWord = 532;

// Pairs of control id and help number, closed by a pair of zeros.
constexpr uint32_t kInfoHelp[] = {kKill, 0x21C00, kRelinquish, 0x21C01, kOptions, 0x21C02, 1, 0x21C03, 0, 0};

QPushButton *Button(const char *text, int id, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(QString("idc%1").arg(id));
  // An auto-default button would take over the Enter key when it gets the focus; switched off,
  // Enter stays with the button made default, which is OK.
  b->setAutoDefault(false);
  return b;
}

bool Admin() { return g_bAdminMode.load() != 0; }

} // namespace

ControllerInfoDlgBase::ControllerInfoDlgBase(QWidget *parent, CClientApp &app, bool fsi,
                                             std::initializer_list<Field> fields)
    : QDialog(parent), app_(app), fsi_(fsi) {
  setWindowTitle("Controller Information");
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout;
  int row = 0, column = 0;
  // Half the fields, rounded up, go in each column: 24 fields give 12 rows, 20 give 10, and 5
  // would give 3 with the second column one short.
  const int rows = int(fields.size() + 1) / 2;
  for (const Field &f : fields) {
    auto *name = new QLabel(QString(f.label) + ":", this);
    auto *value = new QLabel(this);
    value->setObjectName(QString("idc%1").arg(f.id));
    value->setMinimumWidth(150);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Each field takes two grid columns, name and value, so the second half of the fields lands in
    // grid columns 2 and 3.
    grid->addWidget(name, row, column * 2);
    grid->addWidget(value, row, column * 2 + 1);
    fields_[f.id] = value;
    if (++row == rows) row = 0, ++column;
  }
  grid->setColumnMinimumWidth(2, 120);
  layout->addLayout(grid);
  auto *buttons = new QHBoxLayout;
  kill_ = Button("Kill Partner", kKill, this);
  relinquish_ = Button("Relinquish Partner", kRelinquish, this);
  options_ = Button("Controller Options...", kOptions, this);
  auto *ok = Button("OK", 1, this);
  ok->setDefault(true);
  // The buttons stay disabled until a derived constructor has read the status and the
  // administrator mode.
  for (QPushButton *b : {kill_, relinquish_, options_}) b->setEnabled(false);
  buttons->addWidget(kill_);
  buttons->addWidget(relinquish_);
  buttons->addWidget(options_);
  buttons->addStretch();
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(kill_, &QPushButton::clicked, this, [this] { OnKillPartner(); });
  connect(relinquish_, &QPushButton::clicked, this, [this] { OnRelinquishPartner(); });
  connect(options_, &QPushButton::clicked, this, [this] { app_.PostCommand(cmd::kControllerOptions); });
  new common::ContextHelp(this, kInfoHelp, [](const plat::HelpRequest &r) { return App().DoWinHelp(r); });
}

std::string ControllerInfoDlgBase::FieldText(int id) const {
  auto it = fields_.find(id);
  return it == fields_.end() ? std::string() : it->second->text().toStdString();
}

void ControllerInfoDlgBase::Show(const FieldTexts &texts) {
  // Ids without a label are skipped, and labels not named in texts keep what they show. A later
  // call can therefore add to an earlier one, as the two reads of CFsiControllerInfoDlg do.
  for (const auto &[id, text] : texts)
    if (auto it = fields_.find(id); it != fields_.end()) it->second->setText(QString::fromStdString(text));
}

// Combines the partner status with administrator mode and the controller's running long operation;
// PartnerButtonsFor decides from these three. Without the Global Status view the activity entry is
// all zero.
void ControllerInfoDlgBase::SetPartnerButtons(int dual_status) {
  const bool long_op = ActivityOf(app_, app_.m_nServer, app_.m_nController.load()).longOperation != kNoLongOperation;
  const PartnerButtons b = PartnerButtonsFor(dual_status, Admin(), long_op);
  kill_->setEnabled(b.kill);
  relinquish_->setEnabled(b.relinquish);
}

// Called from the derived constructors, which must return right after it. The controller window is
// closed only when the caller asks for it.
void ControllerInfoDlgBase::ReportReadFailure(bool close_controller_window) {
  loaded_ = false;
  app_.ReportServerConnectError(nullptr, app_.m_nServer);
  if (close_controller_window) app_.CloseControllerWindow();
}

void ControllerInfoDlgBase::RescanDevices() {
  // The new interface rescans as Scan Devices does (controllers and the
  // controller window reloaded, no box); the older one only asks the server.
  if (fsi_) ScanDevices(app_, false);
  else app_.Connection().ScanDevices();
}

// Asks first, then sends the kill and shows its outcome. Any answer but Yes, including the
// IDCANCEL given when there is no interaction, returns before anything is sent.
void ControllerInfoDlgBase::OnKillPartner() {
  if (CaptionedBox(app_, "Do you want to kill the partner controller?", "", plat::BoxIcon::Warning,
                   plat::BoxButtons::YesNo, 1) != plat::IDYES)
    return;
  // The wait cursor lasts until the method returns, so it spans the command, the result box and
  // the rescan.
  plat::ScopedWaitCursor wait(app_.Interaction());
  const PartnerOutcome out = PartnerControl(app_.Connection(), fsi_).Kill();
  // When nothing was sent, the status text and the buttons keep their state, though a box may
  // still explain why.
  if (out.sent) {
    // Both dialogs list field 2511. A dialog without it would get a null label here, because
    // operator[] inserts a missing key.
    if (out.status_shown) fields_[2511]->setText(QString::fromStdString(out.status_text));
    kill_->setEnabled(out.kill_enabled);
    relinquish_->setEnabled(out.relinquish_enabled);
  }
  if (!out.box_text.empty())
    CaptionedBox(app_, out.box_text, out.box_caption,
                 out.box_caption == "Error" ? plat::BoxIcon::Error : plat::BoxIcon::Information);
  // The rescan comes last, after the user has closed the result box, and only when the command
  // went out.
  if (out.sent) RescanDevices();
}

void ControllerInfoDlgBase::OnRelinquishPartner() {
  if (CaptionedBox(app_, "Do you want to relinquish the controller?", "", plat::BoxIcon::Warning,
                   plat::BoxButtons::YesNo, 1) != plat::IDYES)
    return;
  plat::ScopedWaitCursor wait(app_.Interaction());
  // Read after the user has answered, so a long operation that began while the question was open
  // is still taken into account.
  const bool long_op = ActivityOf(app_, app_.m_nServer, app_.m_nController.load()).longOperation != kNoLongOperation;
  const PartnerOutcome out = PartnerControl(app_.Connection(), fsi_).Relinquish(long_op);
  if (out.sent) {
    if (out.status_shown) fields_[2511]->setText(QString::fromStdString(out.status_text));
    kill_->setEnabled(out.kill_enabled);
    relinquish_->setEnabled(out.relinquish_enabled);
  }
  // Unlike after a kill, a box here is shown as an error whatever its caption.
  if (!out.box_text.empty()) CaptionedBox(app_, out.box_text, out.box_caption, plat::BoxIcon::Error);
  if (out.sent) RescanDevices();
}

// ---- CFsiControllerInfoDlg

CFsiControllerInfoDlg::CFsiControllerInfoDlg(QWidget *parent)
    : ControllerInfoDlgBase(parent, App(), true,
                            {{1715, "Model"},
                             {121, "Firmware"},
                             {120, "Memory Size"},
                             {119, "Cache Size"},
                             {1736, "Battery Backup"},
                             {1919, "Host Ports"},
                             {376, "Drive Channels"},
                             {1950, "Bus Type"},
                             {1945, "Bus Width"},
                             {1947, "Bus Speed"},
                             {375, "Physical Devices"},
                             {1541, "Logical Drives"},
                             {1917, "Dual Controller"},
                             {2511, "Partner Status"},
                             {2536, "Host Connection"},
                             {2535, "Port ID c0p0"},
                             {2537, "Port ID c0p1"},
                             {2538, "Port ID c1p0"},
                             {2539, "Port ID c1p1"},
                             {2512, "WWN Controller 0"},
                             {2534, "WWN Controller 1"},
                             {1921, "OS Controller"},
                             {1923, "OS Channel"},
                             {1925, "OS Target"}}) {
  setObjectName("CFsiControllerInfoDlg");
  setWindowTitle(QString("Controller - %1 Information").arg(app_.m_nController.load()));
  CServerConnection &link = app_.Connection();
  // Without the information record there is nothing to show, so this failure also closes the
  // controller window; a failure of the second read below does not.
  if (link.GetCurrentControllerInfo() != 0) {
    ReportReadFailure(true);
    return;
  }
  // A view into the connection's buffer, not a copy: whatever needs info must run before
  // GetControllerInfoNew puts its own reply there.
  const std::span<const uint8_t> info(&link.m_Buffer[proto::kNcmdData], link.m_Buffer.size() - proto::kNcmdData);
  const int type = app_.m_pFrame ? app_.m_pFrame->GetCurrentControllerType() : 0;
  const bool dual = TheControllerDescription().ControllerCapabilityWord & kFeatureDual;
  Show(FsiRecordTexts(info, type, dual));
  options_->setEnabled(Admin());
  // Takes bits 8-15 of the status word: a word of 0x0200 is stored as 00 02, so the byte at 533
  // gives status 2.
  SetPartnerButtons(int(info[kInfoStatusWord + 1]));
  if (link.GetControllerInfoNew(app_.m_nController.load()) != 0) {
    ReportReadFailure(false);
    return;
  }
  Show(ServerRecordTexts(std::span<const uint8_t>(&link.m_Buffer[kRecordAt], kServerRecordSize)));
  loaded_ = true;
}

// ---- CControllerInfoDlg

CControllerInfoDlg::CControllerInfoDlg(QWidget *parent)
    : ControllerInfoDlgBase(parent, App(), false,
                            {{1715, "Model"},
                             {121, "Firmware"},
                             {119, "Cache"},
                             {1736, "Battery Backup"},
                             {1919, "Host Ports"},
                             {2508, "Slot Number"},
                             {2509, "Port Number"},
                             {2518, "Port ID"},
                             {2510, "World Wide Name"},
                             {376, "Drive Channels"},
                             {1950, "Bus Type"},
                             {1945, "Bus Width"},
                             {1947, "Bus Speed"},
                             {375, "Physical Devices"},
                             {1541, "Logical Drives"},
                             {1917, "Dual Controller"},
                             {2511, "Partner Status"},
                             {1921, "OS Controller"},
                             {1923, "OS Channel"},
                             {1925, "OS Target"}}) {
  setObjectName("CControllerInfoDlg");
  CServerConnection &link = app_.Connection();
  // Loaded once, so that all three reads and the window title refer to the same controller even if
  // m_nController changes meanwhile.
  const uint8_t controller = app_.m_nController.load();
  // A failed command leaves zeros, the port word 255.
  std::array<uint8_t, kDualReplySize> dual{};
  // Losing this reply does not stop the dialog. The array is cleared again because a failed
  // command may have left part of a reply in it; byte 13 then passes status 0 to the partner
  // buttons.
  if (link.SendQrcCmd(kOpDualStatus, controller, 0, 0, 0, 0, dual) != 0) {
    dual.fill(0);
    dual[16] = uint8_t(kPortWordUnread);
  }
  std::array<uint8_t, kReport28Size> report{};
  if (link.SendQrcCmd(kOpReport, controller, 0, 0, 0, 0, report) != 0) report.fill(0);
  // The server record is the one read this dialog cannot do without.
  if (link.GetControllerInfoNew(controller) != 0) {
    ReportReadFailure(false);
    return;
  }
  options_->setEnabled(Admin());
  ClassicSources sources;
  std::array<uint8_t, kServerRecordSize> record{};
  // Copied out of the shared buffer, so the texts built below do not depend on what the connection
  // does next.
  std::copy_n(&link.m_Buffer[kRecordAt], record.size(), record.begin());
  sources.record = record;
  sources.dual = dual;
  sources.report = report;
  sources.type_code = app_.m_pFrame ? app_.m_pFrame->GetCurrentControllerType() : 0;
  sources.edition = app_.Brand().edition;
  sources.product_title = app_.Brand().product_title;
  Show(ClassicRecordTexts(sources));
  setWindowTitle(QString("Controller - %1 Information").arg(controller));
  SetPartnerButtons(int(dual[13]));
  loaded_ = true;
}

void OnControllerInformation(CClientApp &app) {
  // FsiMode picks the dialog, and with it the set of reads. The constructor has already shown any
  // error, so a dialog that is not loaded is simply dropped.
  if (TheControllerDescription().FsiMode) {
    CFsiControllerInfoDlg dialog(nullptr);
    if (dialog.Loaded()) app.RunDialog(dialog);
    return;
  }
  CControllerInfoDlg dialog(nullptr);
  if (dialog.Loaded()) app.RunDialog(dialog);
}

void InstallControllerInformation(CClientApp &app) {
  RegisterRuled(app, cmd::kControllerInformation, [&app] { OnControllerInformation(app); });
}

} // namespace san
