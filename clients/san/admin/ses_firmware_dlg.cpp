/*
 * Lists the enclosures, lets the user pick a firmware file and sends its image to all of them.
 * Browsing has to come first: the check of the chosen file decides whether Apply is enabled and
 * also holds the image that Apply sends. The list is built from the discovered entries, once while
 * the dialog is constructed and again after a complete download. A registered command opens the
 * dialog.
 */
#include "clients/san/admin/ses_firmware_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>

#include "clients/common/shell/context_help.h"
#include "clients/san/admin/options_controls.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/command_rules.h"
#include "clients/san/shell/warning_dlg.h"

namespace san {
namespace {

constexpr int kListId = 2540, kPathId = 589, kMessageId = 601, kBrowseId = 2538, kApplyId = 2537, kCancelId = 2;
// The warning of the enclosure firmware download.
constexpr int kEnclosureFirmwareWarning = 3;
constexpr uint32_t kHelp[] = {kBrowseId, 0x20A0A, kApplyId, 0x20A09, 0, 0};

} // namespace

CSesFirmwareDlg::CSesFirmwareDlg(QWidget *parent, CClientApp &app)
    : QDialog(parent), app_(app), enclosures_(app.Connection()) {
  setObjectName("CSesFirmwareDlg");
  setWindowTitle("SES F/W download");
  auto *layout = new QVBoxLayout(this);
  list_ = Named(new QTreeWidget(this), kListId);
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({"Enclosure ID", "Vendor", "Product", "F/W ver.", "Status"});
  const int widths[] = {120, 120, 120, 100, 100};
  // Takes the header's own size where it is wider, so no title is cut off.
  for (int i = 0; i < 5; ++i) list_->setColumnWidth(i, std::max(widths[i], list_->header()->sectionSizeHint(i)));
  layout->addWidget(list_);
  auto *file = new QHBoxLayout;
  path_text_ = Named(new QLabel(this), kPathId);
  path_text_->setFrameShape(QFrame::Panel);
  path_text_->setFrameShadow(QFrame::Sunken);
  auto *browse = Named(new QPushButton("Browse...", this), kBrowseId);
  file->addWidget(path_text_, 1);
  file->addWidget(browse);
  layout->addLayout(file);
  message_text_ = Named(new QLabel(this), kMessageId);
  message_text_->setMinimumHeight(64);
  message_text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  message_text_->setFont(QFont("Monospace"));
  layout->addWidget(message_text_);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  apply_ = Named(new QPushButton("Apply", this), kApplyId);
  // Stays off until OnBrowse has a file that passes its check.
  apply_->setEnabled(false);
  auto *cancel = Named(new QPushButton("Cancel", this), kCancelId);
  // Otherwise Qt would make these auto-default, and Return could press one of them unasked.
  for (QPushButton *b : {browse, apply_, cancel}) b->setAutoDefault(false);
  buttons->addWidget(apply_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(apply_, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  new common::ContextHelp(this, kHelp, OptionsHelp());
  resize(600, 360);

  // Discovery runs before the dialog is shown, so it opens with its list filled; the wait cursor
  // lasts until the constructor returns.
  plat::ScopedWaitCursor wait(app_.Interaction());
  Rediscover();
}

void CSesFirmwareDlg::Rediscover() {
  // Clearing drops entries left by an earlier or unfinished discovery, so the list comes up empty.
  if (enclosures_.DiscoverEnclosures() != 0) enclosures_.entries.clear();
  Fill();
}

void CSesFirmwareDlg::Fill() {
  list_->clear();
  // One enclosure can take several rows, so a row's position in the list is not an index into
  // entries.
  for (const SesEnclosureEntry &e : enclosures_.entries)
    for (const auto &row : SesEnclosureRows(e)) {
      auto *item = new QTreeWidgetItem(list_);
      for (int c = 0; c < 5; ++c) item->setText(c, QString::fromStdString(row[size_t(c)]));
    }
}

void CSesFirmwareDlg::OnBrowse() {
  plat::Interaction *ui = app_.Interaction();
  if (!ui) return;
  plat::FileChoice choice;
  choice.title = "Open SES Firmware File";
  choice.filter = "SES Firmware File (*.efi)|*.efi|All Files (*.*)|*.*||";
  const std::optional<std::string> path = ui->ChooseFile(choice);
  // A cancelled choice keeps the earlier path, message and image, and Apply stays as it was.
  if (!path) return;
  path_ = *path;
  path_text_->setText(QString::fromStdString(path_));
  // Replaces the earlier result even when the new file fails; Apply is then disabled, so the
  // previous image cannot go out under the new path.
  check_ = CheckSesFirmwareFile(path_);
  message_ = check_.message;
  apply_->setEnabled(check_.ok);
  message_text_->setText(QString::fromStdString(message_));
}

void CSesFirmwareDlg::OnApply() {
  plat::ScopedWaitCursor wait(app_.Interaction());
  if (!RunWarning(app_, kEnclosureFirmwareWarning)) return;
  // The image read at the check: a file changed or replaced since then
  // sends nothing of its own. Any failed step has told the user and stops
  // the download; the list then stays as it was.
  if (enclosures_.DownloadToAll(check_.image) != 0) return;
  // The versions shown date from before the download, so they are read from the enclosures again.
  Rediscover();
}

void OnSesDownload(CClientApp &app) {
  CSesFirmwareDlg dialog(nullptr, app);
  app.RunDialog(dialog);
}

void InstallSesFirmwareDialog(CClientApp &app) {
  // The handler keeps a reference to app, so app must outlive the registration.
  RegisterRuled(app, cmd::kSesDownload, [&app] { OnSesDownload(app); });
}

} // namespace san
