#include "clients/host/shell/alarm_entry_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <mutex>

#include "clients/common/events/comm_channel.h"
#include "clients/common/link/host_bridge.h"
#include "clients/common/shell/script_watch.h"
#include "clients/platform/platform_settings.h"
#include "clients/host/events/alert_senders.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/settings_controls.h"
#include "clients/host/files/brand.h"

namespace host {
namespace {

// Help contexts: 0x20000 + the dialog's resource number.
constexpr uint32_t kPagerHelp = 0x202A0, kAdvancedHelp = 0x2026B, kFaxHelp = 0x2029E, kEmailHelp = 0x202A8,
                   kLaunchHelp = 0x20298, kTestHelp = 0x202A7;
constexpr uint32_t kPagerPairs[] = {1983, kPagerHelp, 177,  kPagerHelp, 1807, kPagerHelp, 126, kPagerHelp,
                                    1808, kPagerHelp, 1809, kPagerHelp, 2001, kPagerHelp, 1978, kPagerHelp,
                                    1981, kPagerHelp, 1987, kPagerHelp, 1985, kPagerHelp, 0,    0};
constexpr uint32_t kAdvancedPairs[] = {1807, kAdvancedHelp, 1808, kAdvancedHelp, 1809, kAdvancedHelp, 0, 0};
constexpr uint32_t kFaxPairs[] = {1983, kFaxHelp, 79, kFaxHelp, 321, kFaxHelp, 285, kFaxHelp, 1985, kFaxHelp, 0, 0};
constexpr uint32_t kEmailPairs[] = {1983, kEmailHelp, 1995, kEmailHelp, 1999, kEmailHelp, 1985, kEmailHelp, 0, 0};
constexpr uint32_t kLaunchPairs[] = {1983, kLaunchHelp, 1997, kLaunchHelp, 356, kLaunchHelp,
                                     354,  kLaunchHelp, 1985, kLaunchHelp, 0,   0};
constexpr uint32_t kTestPairs[] = {1991, kTestHelp, 0, 0};

constexpr const char *kFaxSoftware[] = {"Microsoft At Work Fax", "WinFax", "QuickLink II", ""};
constexpr int kTestTextLimit = 256;


QLineEdit *Edit(int id, const std::string &text, int limit) {
  QLineEdit *edit = NamedControl(new QLineEdit(QString::fromStdString(text)), id);
  edit->setMaxLength(limit);
  return edit;
}

std::string Text(const QLineEdit *edit) { return edit->text().toStdString(); }

QDialogButtonBox *OkCancel(QDialog *dialog) {
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("idc1");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("idc2");
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

} // namespace

CPagerRecipient NewPagerRecipient() {
  return {"ATDT", "", "", ",,,,", "AT&F&C1&D2L1", "+++ ATH0", "", "#", "", 0, 1};
}
CFaxRecipient NewFaxRecipient() { return {"", "", 1, 0}; }
CEmailRecipient NewEmailRecipient() { return {"", GetBrandValues().alert_prefix, 1}; }
CLaunchAppEntry NewLaunchAppEntry() { return {"", 1, 1}; }

const char *FaxSoftwareName(int software) { return software >= 0 && software < 3 ? kFaxSoftware[software] : ""; }

CAlarmEntryDlg::CAlarmEntryDlg(CClientApp &app, const char *name, const char *title, const uint32_t *help_pairs,
                               QWidget *parent)
    : QDialog(parent), app_(app) {
  setObjectName(name);
  setWindowTitle(title);
  InstallSettingsHelp(this, app, help_pairs);
  enabled_ = NamedControl(new QCheckBox("Enabled"), 1983);
  test_ = NamedControl(new QPushButton("Test"), 1985);
  connect(test_, &QPushButton::clicked, this, [this] { Test(); });
}

void CAlarmEntryDlg::Finish(QLayout *fields) {
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(enabled_);
  layout->addLayout(fields);
  auto *bottom = new QHBoxLayout;
  bottom->addWidget(test_);
  bottom->addStretch(1);
  bottom->addWidget(OkCancel(this));
  layout->addLayout(bottom);
  UpdateTestButton();
}

void CAlarmEntryDlg::UpdateTestButton() { test_->setEnabled(!KeyText().isEmpty()); }

bool CAlarmEntryDlg::MayTest() {
  if (!KeyText().isEmpty() && enabled_->isChecked()) return true;
  ShowError("Disabled or Invalid. Modify data and Retry.");
  return false;
}

void CAlarmEntryDlg::ShowError(const std::string &text) { app_.ShowBox(text, plat::BoxIcon::Error); }

int CAlarmEntryDlg::Run(QDialog &dialog) {
  return app_.m_Interaction ? app_.m_Interaction->RunDialog(dialog) : dialog.exec();
}

std::optional<std::string> CAlarmEntryDlg::AskTestText(AlertKind kind) {
  CAlarmTestDlg dialog(app_, kind, this);
  if (Run(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.Text();
}

// ---- Pager.

CPagerRecipientDlg::CPagerRecipientDlg(CClientApp &app, const CPagerRecipient &e, QWidget *parent)
    : CAlarmEntryDlg(app, "CPagerRecipientDlg", "Pager", kPagerPairs, parent), message_(e) {
  modem_setup_ = Edit(177, e.modem_setup, 255);
  prefix_ = Edit(1807, e.dial_prefix, 16);
  number_ = Edit(126, e.number, 32);
  suffix_ = Edit(1808, e.dial_suffix, 16);
  delay_ = Edit(1809, e.dial_delay, 16);
  hangup_ = Edit(2001, e.modem_hangup, 32);
  area_code_ = Edit(586, "", 16);
  area_code_->setParent(this);
  area_code_->setEnabled(false);
  area_code_->hide();
  numeric_ = NamedControl(new QRadioButton("Numeric"), 1978);
  alphanumeric_ = NamedControl(new QRadioButton("Alphanumeric"), 1981);
  (e.pager_type == 1 ? alphanumeric_ : numeric_)->setChecked(true);
  enabled_->setChecked(e.enabled != 0);
  auto *advanced = NamedControl(new QPushButton("Advanced..."), 1987);

  auto *form = new QFormLayout;
  form->addRow("Modem Setup String:", modem_setup_);
  form->addRow("Prefix:", prefix_);
  form->addRow("Number:", number_);
  form->addRow("Suffix:", suffix_);
  form->addRow("Delay:", delay_);
  form->addRow("Modem Hangup String:", hangup_);
  auto *type = new QHBoxLayout;
  type->addWidget(numeric_);
  type->addWidget(alphanumeric_);
  type->addWidget(advanced);
  form->addRow(type);
  Finish(form);
  for (QLineEdit *edit : {prefix_, number_, suffix_, area_code_})
    connect(edit, &QLineEdit::textChanged, this, [this] { UpdateTestButton(); });
  connect(advanced, &QPushButton::clicked, this, [this] { Advanced(); });
}

CPagerRecipient CPagerRecipientDlg::Entry() const {
  CPagerRecipient e = message_;
  e.dial_prefix = Text(prefix_);
  e.number = Text(number_);
  e.dial_suffix = Text(suffix_);
  e.dial_delay = Text(delay_);
  e.modem_setup = Text(modem_setup_);
  e.modem_hangup = Text(hangup_);
  e.pager_type = alphanumeric_->isChecked() ? 1 : 0;
  e.enabled = enabled_->isChecked() ? 1 : 0;
  return e;
}

QString CPagerRecipientDlg::KeyText() const { return number_->text(); }

void CPagerRecipientDlg::Advanced() {
  CPagerAdvancedDlg dialog(app_, message_, this);
  if (Run(dialog) == QDialog::Accepted) dialog.Store(message_);
}

void CPagerRecipientDlg::Test() {
  if (!MayTest()) return;
  const std::optional<std::string> text = AskTestText(kAlertPager);
  if (!text) return;
  const CPagerRecipient entry = Entry();
  // Waits for a page in progress; never takes the port from it.
  std::lock_guard<std::mutex> hold(CClientApp::SerialLock());
  if (common::OpenCommPort() != 1) return;
  const bool sent = app_.SendPager(entry, *text);
  common::CloseCommPort();
  if (!sent) ShowError("Pager transmission didn't succeed: the line to the modem closed or stopped taking the page.");
}

CPagerAdvancedDlg::CPagerAdvancedDlg(CClientApp &app, const CPagerRecipient &m, QWidget *parent) : QDialog(parent) {
  setObjectName("CPagerAdvancedDlg");
  setWindowTitle("Pager - Advanced Settings");
  InstallSettingsHelp(this, app, kAdvancedPairs);
  prefix_ = Edit(1807, m.message_prefix, 25);
  suffix_ = Edit(1808, m.message_suffix, 25);
  delay_ = Edit(1809, m.message_delay, 25);
  auto *form = new QFormLayout;
  form->addRow("Message Prefix:", prefix_);
  form->addRow("Message Suffix:", suffix_);
  form->addRow("Message Delay:", delay_);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(OkCancel(this));
}

void CPagerAdvancedDlg::Store(CPagerRecipient &entry) const {
  entry.message_prefix = Text(prefix_);
  entry.message_suffix = Text(suffix_);
  entry.message_delay = Text(delay_);
}

// ---- Fax.

CFaxRecipientDlg::CFaxRecipientDlg(CClientApp &app, const CFaxRecipient &e, QWidget *parent)
    : CAlarmEntryDlg(app, "CFaxRecipientDlg", "Fax", kFaxPairs, parent), software_(e.software) {
  number_ = Edit(79, e.number, 32);
  header_ = Edit(285, e.header, 256);
  software_list_ = NamedControl(new QComboBox, 321);
  for (const char *name : kFaxSoftware) software_list_->addItem(name);
  software_list_->setCurrentIndex(software_ >= 0 && software_ < 4 ? software_ : 3);
  software_list_->setEnabled(false);
  enabled_->setChecked(e.enabled != 0);
  auto *form = new QFormLayout;
  form->addRow("Number:", number_);
  form->addRow("Software:", software_list_);
  form->addRow("Header:", header_);
  Finish(form);
  connect(number_, &QLineEdit::textChanged, this, [this] { UpdateTestButton(); });
}

CFaxRecipient CFaxRecipientDlg::Entry() const {
  return {Text(number_), Text(header_), enabled_->isChecked() ? 1 : 0, software_};
}

QString CFaxRecipientDlg::KeyText() const { return number_->text(); }

void CFaxRecipientDlg::Test() {
  if (!MayTest()) return;
  const std::optional<std::string> text = AskTestText(kAlertFax);
  if (!text) return;
  const AlertSettings alerts = app_.Alerts();
  const CFaxRecipient e = Entry();
  if (alerts.fax_user_script.empty() || common::HostBridgeOpen()) {
    if (SendAlertFax(e.number, e.header, "", *text, e.software, alerts.fax_directory, alerts.fax_user_script) != 0)
      ShowError("Fax transmission didn't succeed.");
    return;
  }
  // A script run here runs beside the event loop: the program answers
  // meanwhile, and the test tells how it ended when it has, also after
  // this dialog closed.
  const LocalFaxScript run = StartFaxScriptHere(e.number, e.header, *text, alerts.fax_user_script);
  if (run.result != 0) {
    ShowError("Fax transmission didn't succeed.");
    return;
  }
  const long limit_s = plat::LoadPlatformSettings(app_.m_Start.data_folder, kClientBaseName).script_limit_s;
  CClientApp &app = app_;
  new common::ScriptWatch(
      run.pid, std::chrono::seconds(limit_s),
      [&app, limit_s](common::ScriptWatch::Outcome outcome, int code) {
        if (outcome == common::ScriptWatch::Outcome::kTimeLimit)
          app.ShowBox("Fax transmission didn't succeed: the fax user script (FAXUSERSCRIPT) did not end within " +
                          std::to_string(limit_s) + " seconds. It runs on.",
                      plat::BoxIcon::Error);
        else if (code != 0)
          app.ShowBox("Fax transmission didn't succeed.", plat::BoxIcon::Error);
      },
      [file = run.message_file] { RemoveMessageFile(file); }, WatchParent());
}

QObject *CFaxRecipientDlg::WatchParent() const {
  // The frame outlives this dialog; the watch ends with the program.
  if (QObject *frame = app_.m_MainFrame.data()) return frame;
  return parent();
}

// ---- E-mail.

CEmailRecipientDlg::CEmailRecipientDlg(CClientApp &app, const CEmailRecipient &e, QWidget *parent)
    : CAlarmEntryDlg(app, "CEmailRecipientDlg", "Email", kEmailPairs, parent) {
  recipient_ = Edit(1995, e.recipient, 128);
  subject_ = Edit(1999, e.subject, 128);
  enabled_->setChecked(e.enabled != 0);
  auto *form = new QFormLayout;
  form->addRow("Recipient:", recipient_);
  form->addRow("Subject:", subject_);
  Finish(form);
  connect(recipient_, &QLineEdit::textChanged, this, [this] { UpdateTestButton(); });
}

CEmailRecipient CEmailRecipientDlg::Entry() const {
  return {Text(recipient_), Text(subject_), enabled_->isChecked() ? 1 : 0};
}

QString CEmailRecipientDlg::KeyText() const { return recipient_->text(); }

void CEmailRecipientDlg::Test() {
  if (!MayTest()) return;
  const std::optional<std::string> text = AskTestText(kAlertEmail);
  if (!text) return;
  const CEmailRecipient e = Entry();
  if (SendAlertMail(e.recipient, e.subject.c_str(), *text, 0, app_.Alerts().email_user_script) != 0)
    ShowError("EMail transmission didn't succeed.");
}

// ---- Launched program.

CLaunchAppDlg::CLaunchAppDlg(CClientApp &app, const CLaunchAppEntry &e, QWidget *parent)
    : CAlarmEntryDlg(app, "CLaunchAppDlg", "Launch Application", kLaunchPairs, parent) {
  launch_once_ = NamedControl(new QCheckBox("Launch Only Once"), 1997);
  launch_once_->setChecked(e.launch_once != 0);
  enabled_->setChecked(e.enabled != 0);
  name_ = Edit(356, e.command_line, 256);
  auto *browse = NamedControl(new QPushButton("Browse..."), 354);
  auto *group = new QGroupBox("Application Name");
  auto *row = new QHBoxLayout(group);
  row->addWidget(name_);
  row->addWidget(browse);
  auto *fields = new QVBoxLayout;
  fields->addWidget(launch_once_);
  fields->addWidget(group);
  Finish(fields);
  connect(name_, &QLineEdit::textChanged, this, [this] { UpdateTestButton(); });
  connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
}

CLaunchAppEntry CLaunchAppDlg::Entry() const {
  return {Text(name_), launch_once_->isChecked() ? 1 : 0, enabled_->isChecked() ? 1 : 0};
}

QString CLaunchAppDlg::KeyText() const { return name_->text(); }

void CLaunchAppDlg::Browse() {
  if (!app_.m_Interaction) return;
  plat::FileChoice choice;
  // Native programs have no ".exe": every file may be chosen too.
  choice.filter = "Executable Files (*.exe; *.bat) |*.exe;*.bat|All Files (*)|*||";
  choice.initial_path = Text(name_).substr(0, 259);
  if (auto path = app_.m_Interaction->ChooseFile(choice)) name_->setText(QString::fromStdString(*path));
}

void CLaunchAppDlg::Test() {
  if (!MayTest()) return;
  app_.LaunchApplication(Entry(), 0);
}

// ---- Test text.

CAlarmTestDlg::CAlarmTestDlg(CClientApp &app, AlertKind kind, QWidget *parent) : QDialog(parent) {
  setObjectName("CAlarmTestDlg");
  setWindowTitle("Test");
  InstallSettingsHelp(this, app, kTestPairs);
  text_ = NamedControl(new QPlainTextEdit(QString::fromStdString(AlarmTestTexts()[size_t(kind)])), 1991);
  // At most 256 characters, as the edit's limit.
  connect(text_, &QPlainTextEdit::textChanged, this, [this] {
    const QString t = text_->toPlainText();
    if (t.size() > kTestTextLimit) text_->setPlainText(t.left(kTestTextLimit));
  });
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Enter the text to be sent:"));
  layout->addWidget(text_);
  layout->addWidget(OkCancel(this));
}

std::string CAlarmTestDlg::Text() const { return text_->toPlainText().toStdString(); }

} // namespace host
