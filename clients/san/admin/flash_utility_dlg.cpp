/*
 * Takes a firmware image from file choice to controller reset. Browsing has the file checked
 * against the current controller's type and keeps the checked bytes in image_; only a passing
 * check enables Apply. Apply asks for the warning, downloads the kept bytes, has them flashed and
 * then resets the controller. The menu command asks for all I/O to stop before it builds the
 * dialog at all.
 */
#include "clients/san/admin/flash_utility_dlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cstdio>

#include "clients/common/shell/context_help.h"
#include "clients/san/admin/admin_support.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/flash_image.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/command_rules.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/shell/warning_dlg.h"

namespace san {
namespace {

constexpr int kPath = 589, kMessage = 601, kBrowse = 2277, kApply = 2276;
constexpr int kFirmwareWarning = 1;
// Store and flash requests of the new interface from this firmware number.
constexpr uint16_t kImageRequestsAbove = 1861;
// Pairs of control id and help topic, closed by a pair of zeros.
constexpr uint32_t kFlashHelp[] = {kBrowse, 0x21D00, kApply, 0x21D01, 2, 0x21D02, kPath, 0x21D03, 0, 0};

QPushButton *Button(const char *text, int id, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(QString("idc%1").arg(id));
  // Qt makes buttons inside a dialog auto-default, so Enter would press one of them; this turns
  // that off.
  b->setAutoDefault(false);
  return b;
}

} // namespace

CFlashUtilityDlg::CFlashUtilityDlg(QWidget *parent) : QDialog(parent), app_(App()) {
  setObjectName("CFlashUtilityDlg");
  setWindowTitle("Flash Utility");
  auto *layout = new QVBoxLayout(this);
  auto *group = new QGroupBox("Flash file selection", this);
  auto *inner = new QVBoxLayout(group);
  auto *row = new QHBoxLayout;
  path_edit_ = new QLineEdit(group);
  path_edit_->setObjectName(QString("idc%1").arg(kPath));
  path_edit_->setReadOnly(true);
  path_edit_->setMinimumWidth(320);
  auto *browse = Button("Browse...", kBrowse, group);
  row->addWidget(path_edit_);
  row->addWidget(browse);
  inner->addLayout(row);
  message_label_ = new QLabel(group);
  message_label_->setObjectName(QString("idc%1").arg(kMessage));
  message_label_->setMinimumHeight(110);
  message_label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  message_label_->setWordWrap(true);
  inner->addWidget(message_label_);
  layout->addWidget(group);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  apply_ = Button("Apply", kApply, this);
  apply_->setEnabled(false);
  auto *cancel = Button("Cancel", 2, this);
  buttons->addWidget(apply_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(apply_, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  new common::ContextHelp(this, kFlashHelp, [](const plat::HelpRequest &r) { return App().DoWinHelp(r); });
}

int CFlashUtilityDlg::CheckImageFile(const std::string &path) {
  const int type = app_.m_pFrame ? app_.m_pFrame->GetCurrentControllerType() : 0;
  // The san:: is needed: the bare name would find this one-argument member instead of the free
  // function.
  ImageCheck check = san::CheckImageFile(path, type);
  message_ = check.message;
  image_ = std::move(check.image);
  return check.ok ? 1 : 0;
}

void CFlashUtilityDlg::OnBrowse() {
  // Apply goes off and the old bytes go before the file question, so a cancelled choice leaves
  // nothing that could be flashed.
  apply_->setEnabled(false);
  image_.clear();
  plat::Interaction *ui = app_.Interaction();
  if (!ui) return;
  plat::FileChoice choice;
  choice.title = "Open image file";
  choice.filter = "Controller Firmware Image (*.ima)|*.ima|All Files (*.*)|*.*||";
  const std::optional<std::string> chosen = ui->ChooseFile(choice);
  if (!chosen) return;
  path_ = *chosen;
  path_edit_->setText(QString::fromStdString(path_));
  apply_->setEnabled(CheckImageFile(path_) == 1);
  message_label_->setText(QString::fromStdString(message_));
}

// A refused warning or a failed flash leaves the dialog open with image_ intact, so Apply can be
// pressed again.
void CFlashUtilityDlg::OnApply() {
  plat::ScopedWaitCursor wait(app_.Interaction());
  if (!RunWarning(app_, kFirmwareWarning)) return;
  const ControllerDescription &d = TheControllerDescription();
  // The comparison is strict: firmware 1861 still gets the older requests, 1862 is the first to
  // get the new ones, and then only in FsiMode.
  ImageFlasher flasher(app_.Connection(), d.FsiMode && d.FirmwareNumber > kImageRequestsAbove);
  // The flash request goes out only after a complete download; whichever step fails leaves its
  // code in flasher.result.
  if (flasher.DownloadImage(image_) && flasher.FlashImage()) {
    // The reset shows its own progress and failures.
    CServerConnection &link = app_.Connection();
    // Devices are rescanned only after a reset that returned 0, but the dialog closes either way
    // because the flash itself has succeeded.
    if (link.ResetControllerTold(app_.m_nController.load()) == 0) link.ScanDevices();
    accept();
    return;
  }
  result_ = flasher.result;
  char text[200];
  // Only the low 16 bits are printed, so a result of -1 reads 0xffff.
  std::snprintf(text, sizeof text,
                "The firmware flash operation has failed.\nPlease retry the operation manually.\nNow.\nError 0x%04x - %s",
                unsigned(result_) & 0xFFFF, FlashResultText(result_));
  CaptionedBox(app_, text, "", plat::BoxIcon::Error);
}

void OnFlashUtility(CClientApp &app) {
  if (CaptionedBox(app, "Stop all I/O before downloading new firmware.\nClick OK to download.", "",
                   plat::BoxIcon::Warning, plat::BoxButtons::OkCancel) != plat::IDOK)
    return;
  CFlashUtilityDlg dialog(nullptr);
  app.RunDialog(dialog);
}

// The handler holds app by reference, so app must outlive the registration.
void InstallFlashUtility(CClientApp &app) {
  RegisterRuled(app, cmd::kFlashUtility, [&app] { OnFlashUtility(app); });
}

} // namespace san
