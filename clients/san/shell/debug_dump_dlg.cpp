#include "clients/san/shell/debug_dump_dlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "clients/common/shell/context_help.h"
#include "clients/san/link/debug_dump.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"

namespace san {
namespace {

constexpr const char *kLongestLine = "Dump retrieved. Another dump exists. Repeat Browse and Retrieve operations.";
constexpr uint32_t kDumpHelp[] = {2564, 0x21300, 2565, 0x21301, 2, 0x21302, 2567, 0x21303, 2569, 0x21304, 0, 0};

QPushButton *Button(const char *text, int id, QWidget *parent) {
  auto *button = new QPushButton(text, parent);
  button->setObjectName(QString("idc%1").arg(id));
  button->setAutoDefault(false);
  return button;
}

} // namespace

CDebugDumpDlg::CDebugDumpDlg(QWidget *parent) : QDialog(parent) {
  setObjectName("CDebugDumpDlg");
  setWindowTitle("Retrieve Debug Dump");
  auto *layout = new QVBoxLayout(this);
  auto *destination = new QGroupBox("Destination File Selection", this);
  auto *row = new QHBoxLayout(destination);
  path_ = new QLineEdit(destination);
  path_->setObjectName("idc2567");
  path_->setMinimumWidth(path_->fontMetrics().averageCharWidth() * 48);
  row->addWidget(path_);
  QPushButton *browse = Button("Browse...", 2564, destination);
  row->addWidget(browse);
  layout->addWidget(destination);
  auto *status = new QGroupBox("Retrieval Status", this);
  auto *status_layout = new QVBoxLayout(status);
  list_ = new QListWidget(status);
  list_->setObjectName("idc2569");
  list_->setMinimumHeight(list_->fontMetrics().height() * 10);
  // The longest line a retrieval always may show stays whole beside a
  // vertical scroll bar; longer paths scroll sideways.
  const int text = list_->fontMetrics().horizontalAdvance(kLongestLine) + 2 * list_->fontMetrics().averageCharWidth();
  list_->setMinimumWidth(text + 2 * list_->frameWidth() + list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  status_layout->addWidget(list_);
  layout->addWidget(status);
  auto *buttons = new QHBoxLayout;
  retrieve_ = Button("Retrieve", 2565, this);
  retrieve_->setEnabled(false);
  QPushButton *cancel = Button("Cancel", 2, this);
  buttons->addStretch();
  buttons->addWidget(retrieve_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // A path typed into the box goes through Browse's rules (the ".rdd" a
  // name without an extension gets, the question before an existing file
  // is replaced): typing takes Retrieve away until Browse, which opens on
  // the typed name, gives it back.
  connect(path_, &QLineEdit::textEdited, this, [this] { retrieve_->setEnabled(false); });
  connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(retrieve_, &QPushButton::clicked, this, [this] { OnRetrieve(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  new common::ContextHelp(this, kDumpHelp, [](const plat::HelpRequest &r) { return App().DoWinHelp(r); });
}

void CDebugDumpDlg::AddLine(const std::string &text) {
  list_->addItem(QString::fromStdString(text));
  list_->scrollToBottom();
  list_->repaint();
}

void CDebugDumpDlg::OnBrowse() {
  retrieve_->setEnabled(false);
  plat::Interaction *ui = App().Interaction();
  plat::FileChoice choice;
  choice.save = true;
  choice.title = "Debug Dump save file name";
  choice.filter = "Debug Dump save file (*.rdd)|*.rdd|All Files (*.*)|*.*||";
  choice.default_extension = "rdd"; // a name typed without one is a dump file still
  choice.initial_path = path_->text().toStdString();
  const std::optional<std::string> path = ui ? ui->ChooseFile(choice) : std::nullopt;
  if (!path) {
    AddLine("File selection cancelled.");
    return;
  }
  path_->setText(QString::fromStdString(*path));
  retrieve_->setEnabled(true);
}

void CDebugDumpDlg::OnRetrieve() {
  CClientApp &app = App();
  CServerConnection &link = app.Connection();
  DumpRetrieval retrieval;
  retrieval.read = [&link](uint16_t position, uint8_t count, std::array<uint8_t, kDumpTransferBytes> &buffer) {
    return ReadDumpBlocks(link, position, count, buffer);
  };
  retrieval.another_waits = [&link] { return UnreadDumpWaits(link); };
  retrieval.line = [this](const std::string &text) { AddLine(text); };
  retrieval.open_failed = [&app] {
    app.ShowBox("The selected file failed to open for write.\nPlease retry the operation with a different file name.",
                plat::BoxIcon::Error);
  };
  // A second Retrieve into the same file would replace the dump just
  // written (the controller hands out the next one): Browse comes first.
  retrieve_->setEnabled(false);
  plat::ScopedWaitCursor wait(app.Interaction());
  retrieval.Retrieve(path_->text().toStdString());
}

} // namespace san
