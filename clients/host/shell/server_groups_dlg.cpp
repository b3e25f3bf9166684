/*
 * Edits server groups in the two list widgets and in editor_ together, and hands the result to the
 * application when OK is pressed. Row N of the group list stands for group N of the editor, and
 * row N of the server list for entry N + 1 of that group, because entry 0 is the group's name. The
 * slots turn rows into editor indexes through SelectedGroup, so an insertion or removal has to
 * reach both sides. Cancel needs no undo, since nothing outside the dialog changes before accept.
 */
#include "clients/host/shell/server_groups_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "clients/host/shell/client_app.h"
#include "clients/host/shell/add_item_dlg.h"
#include "clients/host/shell/dialog_help.h"
#include "clients/platform/system_error.h"

namespace host {
namespace {

constexpr const char *kAllServers = "All Servers";
// Control ids alternate with help topics. The ids are the numbers in the idc object names set
// below, and the 0, 0 pair closes the table.
constexpr uint32_t kHelpPairs[] = {223,  kHelpServerGroups, 1653, kHelpServerGroups, 20, kHelpServerGroups,
                                   21,   kHelpServerGroups, 23,   kHelpServerGroups, 25, kHelpServerGroups,
                                   0,    0};

// The button has no parent here; adding it to the dialog's grid gives it one, and with it an
// owner.
QPushButton *Button(const char *text, int id) {
  auto *b = new QPushButton(text);
  b->setObjectName(QString("idc%1").arg(id));
  return b;
}

} // namespace

CServerGroupsDlg::CServerGroupsDlg(CClientApp &app, QComboBox *group_box, QWidget *parent)
    : QDialog(parent), app_(app), group_box_(group_box), editor_(app.ServerGroups().groups) {
  setObjectName("CServerGroupsDlg");
  setWindowTitle("Define Server Groups");
  groups_ = new QListWidget;
  groups_->setObjectName("idc223");
  servers_ = new QListWidget;
  servers_->setObjectName("idc1653");
  QPushButton *add_group = Button("Add", 20), *remove_group = Button("Remove", 21);
  QPushButton *add_server = Button("Add", 23), *remove_server = Button("Remove", 25);
  connect(add_group, &QPushButton::clicked, this, [this] { OnAddGroup(); });
  connect(remove_group, &QPushButton::clicked, this, [this] { OnRemoveGroup(); });
  connect(add_server, &QPushButton::clicked, this, [this] { OnAddServer(); });
  connect(remove_server, &QPushButton::clicked, this, [this] { OnRemoveServer(); });
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("idc1");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("idc2");
  connect(buttons, &QDialogButtonBox::accepted, this, &CServerGroupsDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Server Groups:"), 0, 0);
  grid->addWidget(new QLabel("Servers:"), 0, 2);
  grid->addWidget(groups_, 1, 0, 1, 2);
  grid->addWidget(servers_, 1, 2, 1, 2);
  grid->addWidget(add_group, 2, 0);
  grid->addWidget(remove_group, 2, 1);
  grid->addWidget(add_server, 2, 2);
  grid->addWidget(remove_server, 2, 3);
  grid->addWidget(buttons, 3, 0, 1, 4);
  InstallDialogHelp(this, kHelpPairs);

  // A group without even a name still gets a blank row. Skipping it would shift later rows away
  // from their editor indexes.
  for (const common::ServerGroup &g : editor_.Groups()) groups_->addItem(QString::fromStdString(g.empty() ? "" : g[0]));
  const common::ServerGroupTable table = app_.ServerGroups();
  if (!table.current_group.empty())
    if (auto found = editor_.Find(table.current_group[0])) groups_->setCurrentRow(int(*found));
  const int current = app_.FindCurrentGroupIndex();
  // Starts at 1 because entry 0 is the name: {"Lab", "a", "b"} lists a and b.
  if (current >= 0 && size_t(current) < table.groups.size())
    for (size_t i = 1; i < table.groups[size_t(current)].size(); ++i)
      servers_->addItem(QString::fromStdString(table.groups[size_t(current)][i]));
  // Connected after the first selection, so setCurrentRow above does not trigger ShowGroupServers
  // while the constructor is still filling the lists.
  connect(groups_, &QListWidget::currentRowChanged, this, [this] { ShowGroupServers(); });
}

// Cancel gives no value, which keeps it apart from an accepted but empty text; the callers refuse
// the latter with a box.
std::optional<std::string> CServerGroupsDlg::Ask(const std::string &prompt) {
  CAddItemDlg dialog(this);
  dialog.SetPrompt(prompt);
  if (app_.RunModal(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.ItemText();
}

// A row with no group behind it counts as no selection, so a result of 0 or more can index
// Groups() directly.
int CServerGroupsDlg::SelectedGroup() const {
  const int row = groups_->currentRow();
  return row >= 0 && size_t(row) < editor_.Groups().size() ? row : -1;
}

void CServerGroupsDlg::ShowGroupServers() {
  servers_->clear();
  const int row = SelectedGroup();
  if (row < 0) return;
  const common::ServerGroup &g = editor_.Groups()[size_t(row)];
  for (size_t i = 1; i < g.size(); ++i) servers_->addItem(QString::fromStdString(g[i]));
}

void CServerGroupsDlg::OnAddGroup() {
  const std::optional<std::string> name = Ask("Please enter the server group:");
  if (!name) return;
  // Asked before AddGroup because that returns just an empty optional, without the text to show.
  if (const std::string refusal = editor_.GroupRefusal(*name); !refusal.empty()) {
    app_.ShowBox(refusal, plat::BoxIcon::Warning);
    return;
  }
  const size_t before = editor_.Groups().size();
  const std::optional<size_t> index = editor_.AddGroup(*name);
  if (!index) return;
  // Growth tells a new group from one already there. Typing the name of existing group 2 returns
  // index 2 with the size unchanged, so no second row appears and row 2 is selected.
  if (editor_.Groups().size() > before) {
    groups_->addItem(QString::fromStdString(editor_.Groups()[*index][0]));
    servers_->clear();
  }
  groups_->setCurrentRow(int(*index));
}

void CServerGroupsDlg::OnRemoveGroup() {
  const int row = SelectedGroup();
  if (row < 0) return;
  editor_.RemoveGroup(size_t(row));
  // takeItem hands the item to the caller, so it must be deleted here.
  delete groups_->takeItem(row);
  // Qt moves the current row to a neighbour when the current item goes; this drops that choice, so
  // no group is selected afterwards.
  groups_->setCurrentRow(-1);
  servers_->clear();
}

void CServerGroupsDlg::OnAddServer() {
  const std::optional<std::string> server = Ask("Please enter IP address or machine name:");
  if (!server) return;
  if (!IsUsableServerName(*server)) {
    app_.ShowBox(RefusalText(kBadServerNameText, *server), plat::BoxIcon::Warning);
    return;
  }
  const QString text = QString::fromStdString(*server);
  // Exact, case-sensitive matching agrees with the editor's own comparison. A looser match here
  // would leave the list and the group with different entries and break RemoveServer's positions.
  const auto same = servers_->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (same.isEmpty()) servers_->addItem(text);
  servers_->setCurrentItem(same.isEmpty() ? servers_->item(servers_->count() - 1) : same.first());
  if (const int row = SelectedGroup(); row >= 0) editor_.AddServer(size_t(row), *server);
}

void CServerGroupsDlg::OnRemoveServer() {
  const int position = servers_->currentRow();
  if (position < 0) return;
  delete servers_->takeItem(position);
  if (const int row = SelectedGroup(); row >= 0) editor_.RemoveServer(size_t(row), size_t(position));
}

void CServerGroupsDlg::accept() {
  // Checked before anything changes: Cancel after this box keeps every group.
  if (editor_.Groups().empty()) {
    app_.ShowBox(kGroupsRequiredText, plat::BoxIcon::None);
    return;
  }
  const int row = SelectedGroup();
  // With no row selected, the current group becomes the entry that stands for all servers.
  const std::string current = row >= 0 ? editor_.Groups()[size_t(row)][0] : kAllServers;
  common::ServerGroupTable table;
  app_.EditServerGroups([&](common::ServerGroupTable &groups) {
    groups.groups = editor_.Groups();
    groups.current_group = {current};
    groups.from_command_line = false;
    // Keeps the committed table for the group box and the settings, which are updated after the
    // callback has returned.
    table = groups;
  });
  if (group_box_) {
    group_box_->clear();
    for (const common::ServerGroup &g : table.groups) group_box_->addItem(QString::fromStdString(g[0]));
    // Goes in at index 0 after the groups, so group N ends up at box index N + 1.
    group_box_->insertItem(0, kAllServers);
    group_box_->setCurrentIndex(
        group_box_->findText(QString::fromStdString(current), Qt::MatchExactly | Qt::MatchCaseSensitive));
  }
  app_.m_Settings.servers = table;
  // A nonzero result is the error number. The box reports it, but the dialog still closes as
  // accepted, because the application already uses the new groups.
  if (const int rc = SaveProfileSettings(app_.m_SettingsContext, app_.m_Settings)) {
    char text[512];
    std::snprintf(text, sizeof text, "Current setting can't be saved to Profile for error #%d (%s)", rc,
                  plat::FormatSystemError(rc).c_str());
    app_.ShowBox(text, plat::BoxIcon::Warning);
  }
  QDialog::accept();
}

} // namespace host
