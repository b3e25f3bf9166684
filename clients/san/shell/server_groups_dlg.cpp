/*
 * Edits the server groups on a private copy and hands them to the application on OK. A group is a
 * list of strings: element 0 is its name and the hosts follow. ServerGroupsEditor holds the copy
 * and the two selections without touching a widget; the dialog's buttons change the editor and
 * then refill the list boxes from it, so the editor and not the widgets is the state to trust.
 * Names come in through CAddItemDlg, which admits only what the settings file can hold. OK
 * replaces the application's table, rebuilds the main frame's group combo and saves the settings,
 * in that order.
 */
#include "clients/san/shell/server_groups_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "clients/common/shell/context_help.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/shell/preferences_dlg.h"
#include "clients/platform/system_error.h"
#include "clients/san/files/settings_file.h"

namespace san {
namespace {

// Control id and help id in pairs, ended by a zero pair; the control ids match the object names
// set in CServerGroupsDlg.
constexpr uint32_t kGroupsHelp[] = {1,  131841, 2,  131842, 20,  131843, 21,   131844,
                                    23, 131845, 25, 131846, 223, 131847, 1653, 131848, 0, 0};
constexpr uint32_t kAddItemHelp[] = {1652, 132002, 1, 132003, 2, 132004, 0, 0};
constexpr int kAddItemLength = 254;
// What the settings file gives a meaning of its own: key and value
// separators, section brackets, line ends.
constexpr const char *kReservedCharacters = ";=[]\r\n";

// Auto-default is turned off because a focused auto-default button would take Enter from OK in a
// QDialog.
QPushButton *Button(const char *text, int id) {
  auto *b = new QPushButton(text);
  b->setObjectName(QString("idc%1").arg(id));
  b->setAutoDefault(false);
  return b;
}

common::HelpFunction AppHelp() {
  return [](const plat::HelpRequest &r) { return App().DoWinHelp(r); };
}

// Exact, case-sensitive search from the given element on, with -1 for no match. AddHost starts at
// 1 to pass over the group's name.
int IndexOf(const std::vector<std::string> &list, size_t from, const std::string &text) {
  for (size_t i = from; i < list.size(); ++i)
    if (list[i] == text) return int(i);
  return -1;
}

} // namespace

void CopyServerGroups(const std::vector<common::ServerGroup> &source, std::vector<common::ServerGroup> &destination) {
  destination = source;
}

// Matches by name, case included, and skips groups without even a name. The result is -1 when the
// current name is not among the groups, and the dialog then opens with no group selected.
int FindCurrentGroupIndex(const common::ServerGroupTable &table) {
  if (table.groups.empty() || table.current_group.empty()) return -1;
  for (size_t i = 0; i < table.groups.size(); ++i)
    if (!table.groups[i].empty() && table.groups[i][0] == table.current_group[0]) return int(i);
  return -1;
}

// Strips spaces and tabs at the ends only: "  web 1 " has its first character at 2 and its last at
// 6, so 5 characters are taken, "web 1". Text of blanks alone gives an empty string.
std::string TrimmedName(const std::string &text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Serves host names as well as group names; blanks inside a name are allowed.
bool IsServerGroupName(const std::string &text) {
  const std::string name = TrimmedName(text);
  return !name.empty() && name.find_first_of(kReservedCharacters) == std::string::npos;
}

// Empty when there is nothing to explain. That includes empty or blank text, which
// IsServerGroupName refuses all the same, so OK is then grey without a reason shown.
std::string ServerNameRefusal(const std::string &text) {
  if (text.find_first_of(kReservedCharacters) == std::string::npos) return "";
  return "A name cannot hold \";\", \"=\", \"[\", \"]\" or a line break: the settings file gives them a "
         "meaning of their own.";
}

ServerGroupsEditor::ServerGroupsEditor(const common::ServerGroupTable &table) {
  CopyServerGroups(table.groups, groups_);
  group_ = FindCurrentGroupIndex(table);
}

// A copy without the name, so host index 0 is element 1 of the group; the editor's host_ counts
// this way throughout.
std::vector<std::string> ServerGroupsEditor::Hosts() const {
  if (group_ < 0) return {};
  const common::ServerGroup &g = groups_[size_t(group_)];
  return std::vector<std::string>(g.begin() + 1, g.end());
}

// An index out of range, such as the -1 a list widget reports for no row, means no selection. The
// host selection is dropped with it, since it counted into the former group's hosts.
void ServerGroupsEditor::SelectGroup(int index) {
  group_ = index >= 0 && size_t(index) < groups_.size() ? index : -1;
  host_ = -1;
}

void ServerGroupsEditor::SelectHost(int index) {
  host_ = index >= 0 && size_t(index) < Hosts().size() ? index : -1;
}

// False means the name was refused, either as unfit for the file or because a group has it in
// another case. A name already there exactly is no error: that group is selected and no duplicate
// made.
bool ServerGroupsEditor::AddGroup(const std::string &text) {
  if (!IsServerGroupName(text)) return false;
  const std::string name = TrimmedName(text);
  if (common::GroupNameInOtherCase(groups_, name)) return false;
  auto it = std::find_if(groups_.begin(), groups_.end(), [&](const auto &g) { return !g.empty() && g[0] == name; });
  if (it == groups_.end()) {
    groups_.push_back({name});
    // push_back may move the storage, so the iterator is taken anew.
    it = groups_.end() - 1;
  }
  SelectGroup(int(it - groups_.begin()));
  return true;
}

// Nothing stays selected afterwards; an old index would point at the next group or past the end.
void ServerGroupsEditor::RemoveGroup() {
  if (group_ < 0) return;
  groups_.erase(groups_.begin() + group_);
  group_ = host_ = -1;
}

// Needs a selected group. With the group {"lab", "h1", "h2"}, adding "h2" finds element 2 and
// selects host 1, while adding "h3" appends it as element 3 and selects host 2.
bool ServerGroupsEditor::AddHost(const std::string &text) {
  if (group_ < 0 || !IsServerGroupName(text)) return false;
  const std::string host = TrimmedName(text);
  common::ServerGroup &g = groups_[size_t(group_)];
  int at = IndexOf(g, 1, host);
  if (at < 0) {
    g.push_back(host);
    at = int(g.size()) - 1;
  }
  host_ = at - 1;
  return true;
}

void ServerGroupsEditor::RemoveHost() {
  if (group_ < 0 || host_ < 0) return;
  common::ServerGroup &g = groups_[size_t(group_)];
  // One past host_, because element 0 is the group's name, which must stay.
  g.erase(g.begin() + 1 + host_);
  host_ = -1;
}

CAddItemDlg::CAddItemDlg(const std::string &prompt, QWidget *parent) : QDialog(parent) {
  setObjectName("dialog573");
  setWindowTitle("Adding Item");
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  auto *layout = new QVBoxLayout(this);
  auto *label = new QLabel(QString::fromStdString(prompt));
  label->setObjectName("idc1651");
  layout->addWidget(label);
  edit_ = new QLineEdit;
  edit_->setObjectName("idc1652");
  edit_->setMaxLength(kAddItemLength);
  layout->addWidget(edit_);
  // Why OK stays grey for a text the settings file cannot hold.
  refusal_ = new QLabel;
  refusal_->setObjectName("refusal");
  refusal_->setWordWrap(true);
  refusal_->hide();
  layout->addWidget(refusal_);
  auto *buttons = new QDialogButtonBox(this); // the dialog's before OK becomes its default
  ok_ = Button("OK", 1);
  ok_->setDefault(true);
  // The edit starts empty and textChanged is not sent until the text changes, so the first state
  // is set by hand.
  ok_->setEnabled(false);
  buttons->addButton(ok_, QDialogButtonBox::AcceptRole);
  buttons->addButton(Button("Cancel", 2), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(edit_, &QLineEdit::textChanged, this, [this](const QString &text) {
    ok_->setEnabled(IsServerGroupName(text.toStdString()));
    const std::string why = ServerNameRefusal(text.toStdString());
    refusal_->setText(QString::fromStdString(why));
    refusal_->setVisible(!why.empty());
    // The dialog grows to the lines the reason wraps into at its width (a
    // window's layout does not ask a wrapped label its height by itself).
    refusal_->setMinimumHeight(why.empty() ? 0 : refusal_->heightForWidth(edit_->width()));
  });
  layout->addWidget(buttons);
  new common::ContextHelp(this, kAddItemHelp, AppHelp());
}

// Checks again, so that no path to accept other than the button lets an unfit name through.
// Callers get the trimmed text, and only after an accepted dialog.
void CAddItemDlg::accept() {
  if (!IsServerGroupName(edit_->text().toStdString())) return;
  text_ = TrimmedName(edit_->text().toStdString());
  QDialog::accept();
}

// The editor copies the groups here, so Cancel has nothing to undo. The closing ShowGroups fills
// both lists and sets the host Add button's first state.
CServerGroupsDlg::CServerGroupsDlg(QWidget *parent) : QDialog(parent), editor_(App().settings.servers) {
  setObjectName("dialog304");
  setWindowTitle("Define Server Groups");
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  auto *layout = new QGridLayout(this);
  auto *group_box = new QGroupBox("Server Groups");
  auto *group_layout = new QGridLayout(group_box);
  groups_ = new QListWidget;
  groups_->setObjectName("idc223");
  group_layout->addWidget(groups_, 0, 0, 1, 2);
  QPushButton *add_group = Button("Add", 20), *remove_group = Button("Remove", 21);
  group_layout->addWidget(add_group, 1, 0);
  group_layout->addWidget(remove_group, 1, 1);
  auto *host_box = new QGroupBox("Servers");
  auto *host_layout = new QGridLayout(host_box);
  hosts_ = new QListWidget;
  hosts_->setObjectName("idc1653");
  host_layout->addWidget(hosts_, 0, 0, 1, 2);
  add_host_ = Button("Add", 23);
  QPushButton *remove_host = Button("Remove", 25);
  host_layout->addWidget(add_host_, 1, 0);
  host_layout->addWidget(remove_host, 1, 1);
  layout->addWidget(group_box, 0, 0);
  layout->addWidget(host_box, 0, 1);
  auto *buttons = new QDialogButtonBox(this); // the dialog's before OK becomes its default
  QPushButton *ok = Button("OK", 1);
  ok->setDefault(true);
  buttons->addButton(ok, QDialogButtonBox::AcceptRole);
  buttons->addButton(Button("Cancel", 2), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons, 1, 0, 1, 2);

  connect(groups_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Selecting the same group again would clear the host selection.
    if (row == editor_.SelectedGroup()) return;
    editor_.SelectGroup(row);
    ShowHosts();
  });
  connect(hosts_, &QListWidget::currentRowChanged, this, [this](int row) { editor_.SelectHost(row); });
  connect(add_group, &QPushButton::clicked, this, [this] { OnAddGroup(); });
  // Without a selected group the editor does nothing and the lists are merely redrawn.
  connect(remove_group, &QPushButton::clicked, this, [this] {
    editor_.RemoveGroup();
    ShowGroups();
  });
  connect(add_host_, &QPushButton::clicked, this, [this] { OnAddHost(); });
  connect(remove_host, &QPushButton::clicked, this, [this] {
    editor_.RemoveHost();
    ShowHosts();
  });
  new common::ContextHelp(this, kGroupsHelp, AppHelp());
  ShowGroups();
}

// Rebuilds the group list from the editor and, through ShowHosts, the host list, so a change to
// the groups needs this one call.
void CServerGroupsDlg::ShowGroups() {
  // Clearing the list reports row -1; unblocked, that would reach SelectGroup and lose the very
  // selection restored below.
  const QSignalBlocker quiet(groups_);
  groups_->clear();
  for (const common::ServerGroup &g : editor_.Groups()) groups_->addItem(QString::fromStdString(g.empty() ? "" : g[0]));
  groups_->setCurrentRow(editor_.SelectedGroup());
  ShowHosts();
}

void CServerGroupsDlg::ShowHosts() {
  // Blocked for the same reason: the cleared list would reset the editor's host through
  // SelectHost.
  const QSignalBlocker quiet(hosts_);
  hosts_->clear();
  for (const std::string &host : editor_.Hosts()) hosts_->addItem(QString::fromStdString(host));
  hosts_->setCurrentRow(editor_.SelectedHost());
  // A host needs a group to go into; OnAddHost checks this as well.
  add_host_->setEnabled(editor_.SelectedGroup() >= 0);
}

void CServerGroupsDlg::OnAddGroup() {
  CAddItemDlg ask("Please enter the server group:", this);
  if (App().RunDialog(ask) != QDialog::Accepted) return;
  // Asked before AddGroup, whose plain false could not tell the user which existing group stands
  // in the way.
  if (auto existing = common::GroupNameInOtherCase(editor_.Groups(), ask.Text())) {
    App().ShowBox(common::GroupNameInOtherCaseText(ask.Text(), *existing), plat::BoxIcon::Warning);
    return;
  }
  // Leaves the new or matching group selected, so the refill shows its hosts, none for a new one.
  editor_.AddGroup(ask.Text());
  ShowGroups();
}

void CServerGroupsDlg::OnAddHost() {
  if (editor_.SelectedGroup() < 0) return;
  CAddItemDlg ask("Please enter IP address or machine name:", this);
  if (App().RunDialog(ask) != QDialog::Accepted) return;
  editor_.AddHost(ask.Text());
  ShowHosts();
}

// The order matters: refuse an empty list, replace the table, refresh the combo, then save. A
// refusal or a failed save returns without closing the dialog.
void CServerGroupsDlg::accept() {
  CClientApp &app = App();
  // Refused before anything changes: Cancel then keeps every group.
  if (editor_.Groups().empty()) {
    app.ShowBox("Server groups must be defined", plat::BoxIcon::None);
    return;
  }
  common::ServerGroupTable &table = app.settings.servers;
  CopyServerGroups(editor_.Groups(), table.groups);
  // The group selected in the dialog becomes the current one; with none selected, the entry for
  // all servers does.
  const std::string current =
      editor_.SelectedGroup() >= 0 ? editor_.Groups()[size_t(editor_.SelectedGroup())][0] : kAllServers;
  table.current_group = {current};
  table.from_command_line = false;
  // The frame may not exist, and then only the settings change. The table is complete by now, so
  // whatever follows the combo's unblocked signals reads the new groups.
  if (QComboBox *combo = app.m_pFrame ? app.m_pFrame->GetGroupCombo() : nullptr) {
    combo->clear();
    for (const common::ServerGroup &g : table.groups) combo->addItem(QString::fromStdString(g[0]));
    // Inserted in front after the groups, so group i of the table is entry i + 1 of the combo.
    combo->insertItem(0, kAllServers);
    combo->setCurrentIndex(combo->findText(QString::fromStdString(current), Qt::MatchExactly | Qt::MatchCaseSensitive));
  }
  // A failed write is told and the dialog stays open, as the Preferences
  // dialog's does: the groups are in effect for this run, and OK saves
  // them again.
  if (const int rc = SaveProfileSettings(app.settings_context, app.settings); rc != 0) {
    app.ShowBox(plat::SystemErrorMessage(kSaveFailed, rc), plat::BoxIcon::Warning);
    return;
  }
  QDialog::accept();
}

} // namespace san
