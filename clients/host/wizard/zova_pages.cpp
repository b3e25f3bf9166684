/*
 * Leads an online move, clone or migration from the choice of job to the command sent to the
 * controller. COnlineExpansionDlg sets the wizard mode, CZOVA2SelectLD and then CZOVA2SelectPhys
 * mark logical and physical drives in the sheet's Online() selections, and for a move or clone
 * CZOVA2SelectPhys asks for confirmation, starts the drives and sends the request. The pages keep
 * no copy of the selections: a change is written to Online(), and Fill rebuilds the lists from it
 * and from a new ReadOnlineConfiguration. StartSelectedDrives and SendOnlineExpansion also serve
 * the migration page.
 */
#include "clients/host/wizard/zova_pages.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "clients/common/shell/text_fit.h"
#include "clients/host/engine/client_messages.h"
#include "clients/host/engine/engine_types.h"
#include "clients/host/link/last_error_text.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/wizard/raid_sheet.h"
#include "clients/platform/window_messages.h"

namespace host {
namespace {

constexpr uint8_t kOpExpandMoveCopy = 42;
constexpr uint8_t kActionClone = 2, kActionMove = 1;
constexpr uint8_t kStartAnyState = 255;
constexpr int kActivityExpansion = 3;
constexpr size_t kMoveRequestBytes = 24; // drive count, drives and logical-drive count
constexpr int kLines = 8;                // drive lines the dialogs show

QString Id(int id) { return QString("idc%1").arg(id); }

QTreeWidget *List(QWidget *parent, int id, const std::vector<std::pair<const char *, int>> &columns) {
  auto *list = new QTreeWidget(parent);
  list->setObjectName(Id(id));
  list->setRootIsDecorated(false);
  list->setColumnCount(int(columns.size()));
  QStringList names;
  for (auto [name, width] : columns) names << name;
  list->setHeaderLabels(names);
  const int unit = list->fontMetrics().averageCharWidth();
  // The widths in average characters, never narrower than the heading.
  const QFontMetrics heading(list->header()->font());
  for (size_t i = 0; i < columns.size(); ++i)
    list->setColumnWidth(int(i), std::max(columns[i].second * unit, heading.horizontalAdvance(columns[i].first) + 16));
  return list;
}

// A drive list's names ("Channel c - Target t") whole at any channel and
// target, and all its columns side by side.
void WholeDriveNames(QTreeWidget &list) {
  common::FitColumnToText(list, 0, "Channel 0 - Target 000");
  common::ShowAllColumns(list);
}

QLabel *Value(QWidget *parent, int id) {
  auto *label = new QLabel(parent);
  label->setObjectName(Id(id));
  return label;
}

QString Mb(uint32_t mb) { return QString("%1 MB").arg(mb); }

const char *StateName(uint32_t status) {
  switch (status) {
  case 0: return "Online";
  case 1: return "Critical";
  case 2: return "Offline";
  case 3: return "Checking Consistency";
  default: return "Unknown";
  }
}

// Names the arrays by their count, not by which ones they are: 2 gives "A0,A1". The clamp keeps
// the index inside the table, so 0 reads "A0" and anything above 4 lists all four.
QString SpannedArrays(const LogicalDriveSpan &s) {
  static const char *kNames[] = {"A0", "A0,A1", "A0,A1,A2", "A0,A1,A2,A3"};
  return kNames[std::clamp(int(s.span_count), 1, 4) - 1];
}

int Chosen(QTreeWidget *list) {
  QTreeWidgetItem *item = list->currentItem();
  return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

void Tell(CClientApp &app, const std::string &text) {
  if (!app.m_Interaction) return;
  plat::BoxRequest box;
  box.text = text;
  box.icon = plat::BoxIcon::Error;
  app.m_Interaction->ShowBox(box);
}

} // namespace

// Gathers one picture from two sources: the spans from the link's logical drive records, the rows
// and devices from the controller workspace. Spans and rows are both indexed by logical drive
// number, and devices by slot, which the pages rely on when they combine them.
OnlineConfiguration ReadOnlineConfiguration(CRaidSheet &sheet) {
  OnlineConfiguration c;
  const ControllerWorkspace w = sheet.Workspace();
  const CServerConnection &link = sheet.App().Link();
  // An entry is added for each record, used or not, so that its position stays equal to the drive
  // number. The member count is held at 255 to fit its byte.
  for (const LogicalDriveRecord &r : link.m_LogicalDrives)
    c.spans.push_back({r.span_count, uint8_t(std::min<uint16_t>(r.member_count, 255)), r.raid, r.size,
                       r.span_arrays[0]});
  // Without complete tables the result has spans alone; callers test plan before they read a row.
  if (!w.complete()) return c;
  for (size_t n = 0; n < w.tables->logical_drives.size() && n < c.rows.size(); ++n) {
    const CLogDrvItem &row = w.tables->logical_drives[n];
    // New rows, and rows with no spans recorded, are left as constructed instead of being closed
    // up, so later drives stay at their own number.
    if (row.state == kLogDrvNew || n >= c.spans.size() || c.spans[n].span_count == 0) continue;
    LogicalDriveEntry &e = c.rows[n];
    e.number = uint32_t(n);
    // The tables hold MB; shifting up gives blocks, which the pages shift down again for display.
    e.logical_size = row.size << kSizeShift;
    e.raw_size = row.raw_size << kSizeShift;
    e.raid = uint8_t(row.raid);
    e.write_policy = row.write_policy != 0;
    e.status = uint32_t(row.state);
  }
  c.plan = &c.rows;
  // The pages divide slot numbers by this, so it must not be 0.
  c.targets = std::max(w.tables->limits.targets_per_channel, 1);
  const int slots = std::min<int>(w.tables->limits.slot_count, int(kSelectableDrives));
  for (int slot = 0; slot < slots; ++slot) {
    const PhysicalDeviceEntry &d = w.tables->devices[size_t(slot)];
    const int channel = slot / c.targets, target = slot % c.targets;
    // The two tables may have different strides. devices is packed by the controller's own targets
    // per channel, drive_items by kDriveItemTargets, so the slot is split first: with 15 targets,
    // slot 16 is channel 1 target 1, which is item kDriveItemTargets + 1.
    const CDiskItem &item = w.tables->drive_items[size_t(channel) * kDriveItemTargets + size_t(target)];
    // Hot spares count as free along with unconfigured drives; the flag stored for them is 0, and
    // 1 for the rest.
    const bool free = item.state == kDriveUnconfigured || item.state == kDriveHotSpare;
    c.devices.push_back({d.present, uint8_t(free ? 0 : 1), d.state, d.size});
  }
  return c;
}

COnlineExpansionDlg::COnlineExpansionDlg(QWidget *parent, CRaidSheet &sheet) : QDialog(parent) {
  setObjectName("COnlineExpansionDlg");
  setWindowTitle("Online RAID Expansion");
  auto *grid = new QGridLayout(this);
  struct Choice {
    const char *button;
    int id, mode;
    const char *text;
  };
  const Choice choices[] = {
      {"RAID Migration", 2161, 12, "Migrating data from old RAID level to a  new RAID level"},
      {"Clone Logical Drive", 2162, 13, "Create identical logical drive(s) on a different set of physical drives (array). "},
      {"Move Array", 2163, 14,
       "Move data from an old array to a new array, all of the logical drives on the old array will be moved to new "
       "array."}};
  int row = 0;
  for (const Choice &c : choices) {
    auto *button = new QPushButton(c.button, this);
    button->setObjectName(Id(c.id));
    button->setAutoDefault(false);
    // The mode is copied into the handler, as choices is gone by the time of the click. It is set
    // before accept, so the sheet has its mode when the dialog returns; Cancel leaves the mode as
    // it was.
    connect(button, &QPushButton::clicked, this, [this, &sheet, mode = c.mode] {
      sheet.SetWizardMode(mode);
      accept();
    });
    auto *text = new QLabel(c.text, this);
    text->setWordWrap(true);
    text->setMinimumWidth(300);
    grid->addWidget(button, row, 0);
    grid->addWidget(text, row++, 1);
  }
  auto *ok = new QPushButton("OK", this);
  ok->setObjectName(Id(1));
  ok->setVisible(false);
  ok->setEnabled(false);
  auto *cancel = new QPushButton("Cancel", this);
  cancel->setObjectName(Id(2));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  grid->addWidget(cancel, row, 1, Qt::AlignRight);
}

CZOVA2SelectLD::CZOVA2SelectLD(CRaidSheet &sheet) : CRaidPage(sheet, "CZOVA2SelectLD", "2 Select Logical Drive") {
  const std::vector<std::pair<const char *, int>> columns = {{"Logical Drive", 19}, {"Array", 10}, {"State", 10},
                                                              {"RAID", 6},           {"Logical Size", 15},
                                                              {"Physical Size", 15}, {"Write Cache", 10}};
  Body()->addWidget(new QLabel("Configered Logical Drives", this));
  configured_ = List(this, 223, columns);
  Body()->addWidget(configured_);
  auto *sums = new QHBoxLayout;
  sums->addWidget(Value(this, 2174));
  sums->addWidget(Value(this, 2175));
  Body()->addLayout(sums);
  auto *moves = new QHBoxLayout;
  auto *add = new QPushButton("Add        v", this);
  add->setObjectName(Id(350));
  auto *remove = new QPushButton("Remove    ^", this);
  remove->setObjectName(Id(1964));
  moves->addWidget(add);
  moves->addWidget(remove);
  moves->addStretch();
  Body()->addLayout(moves);
  Body()->addWidget(new QLabel("Selected Logical Drives", this));
  selected_ = List(this, 1653, columns);
  Body()->addWidget(selected_);
  WholeDriveNames(*selected_);
  auto *selected_sums = new QHBoxLayout;
  selected_sums->addWidget(Value(this, 2176));
  selected_sums->addWidget(Value(this, 2177));
  Body()->addLayout(selected_sums);
  connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
  // Picking a row in one list turns off the other list's button, so Add and Remove are not on
  // together.
  connect(configured_, &QTreeWidget::currentItemChanged, this, [this, add, remove](QTreeWidgetItem *item) {
    add->setEnabled(item != nullptr);
    remove->setEnabled(false);
  });
  connect(selected_, &QTreeWidget::currentItemChanged, this, [this, add, remove](QTreeWidgetItem *item) {
    remove->setEnabled(item != nullptr);
    add->setEnabled(false);
  });
  AddNavigation(false, true);
}

void CZOVA2SelectLD::OnSetActive() {
  // Each activation starts with no logical drive selected, also on coming back from the drive
  // page.
  Sheet().Online().logical_drives.fill(0);
  Fill();
}

void CZOVA2SelectLD::Fill() {
  const OnlineConfiguration c = ReadOnlineConfiguration(Sheet());
  OnlineSelections &s = Sheet().Online();
  configured_->clear();
  selected_->clear();
  for (size_t n = 0; c.plan && n < 32 && n < c.spans.size(); ++n) {
    const LogicalDriveEntry &e = (*c.plan)[n];
    if (e.logical_size == 0) continue;
    // The flag alone decides the list, so moving a drive between the lists is a change of flag
    // followed by Fill.
    QTreeWidget *list = s.logical_drives[n] ? selected_ : configured_;
    auto *item = new QTreeWidgetItem(list);
    item->setText(0, QString("Logical Drive %1").arg(n));
    item->setData(0, Qt::UserRole, int(n));
    item->setText(1, SpannedArrays(c.spans[n]));
    item->setText(2, StateName(e.status));
    item->setText(3, QString::number(e.raid & 0x7F));
    // 2048 blocks make a MB: 143360000 blocks show as 70000.
    item->setText(4, QString::number(e.logical_size >> 11));
    item->setText(5, QString::number(e.raw_size >> 11));
    item->setText(6, e.write_policy ? "Yes" : "No");
  }
  Control(350)->setEnabled(false);
  Control(1964)->setEnabled(false);
  LogicalDriveSums sums;
  if (c.plan) sums = SumLogicalDriveCapacities(*c.plan, s.logical_drives);
  static_cast<QLabel *>(Control(2174))->setText(Mb(sums.unselected_logical));
  static_cast<QLabel *>(Control(2175))->setText(Mb(sums.unselected_physical));
  static_cast<QLabel *>(Control(2176))->setText(Mb(sums.selected_logical));
  static_cast<QLabel *>(Control(2177))->setText(Mb(sums.selected_physical));
  const bool any = std::any_of(s.logical_drives.begin(), s.logical_drives.end(), [](int32_t f) { return f != 0; });
  Control(383)->setEnabled(any);
}

void CZOVA2SelectLD::OnAdd() {
  const int n = Chosen(configured_);
  if (n < 0 || n >= 32) return;
  const OnlineConfiguration c = ReadOnlineConfiguration(Sheet());
  if (size_t(n) >= c.spans.size()) return;
  // Only a drive on a single array is taken; one that spans two arrays, for example, is refused
  // with a message and the selection stays as it was.
  if (c.spans[size_t(n)].span_count != 1) {
    Tell(Sheet().App(), kSpannedRefused);
    return;
  }
  OnlineSelections &s = Sheet().Online();
  s.logical_drives[size_t(n)] = 1;
  s.required_drives = 0;
  const int mode = Sheet().Mode();
  if (mode == kWizardMigration || mode == kWizardMove) {
    // These jobs work on a whole array. If drives 0, 1 and 4 share one, adding 1 marks 0 and 4 as
    // well; an entry of size 0 is no drive and is passed over.
    for (int other = 0; other < 32 && c.plan; ++other)
      if (other != n && (*c.plan)[size_t(other)].logical_size != 0 && OnSameSingleArray(c.spans, n, other))
        s.logical_drives[size_t(other)] = 1;
    // CZOVA2SelectPhys compares the number of selected drives with this before it enables Finish:
    // moving a four-member array takes four new drives.
    s.required_drives = c.spans[size_t(n)].member_count;
  }
  Fill();
}

void CZOVA2SelectLD::OnRemove() {
  const int n = Chosen(selected_);
  if (n < 0 || n >= 32) return;
  const OnlineConfiguration c = ReadOnlineConfiguration(Sheet());
  OnlineSelections &s = Sheet().Online();
  s.logical_drives[size_t(n)] = 0;
  // A move takes the array whole, so dropping one drive drops the others on it too. In the other
  // modes the rest stay selected.
  if (Sheet().Mode() == kWizardMove)
    for (int other = 0; other < 32; ++other)
      if (OnSameSingleArray(c.spans, n, other)) s.logical_drives[size_t(other)] = 0;
  Fill();
}

CZOVA2SelectPhys::CZOVA2SelectPhys(CRaidSheet &sheet)
    : CRaidPage(sheet, "CZOVA2SelectPhys", "3 Select Physical Driver") {
  const std::vector<std::pair<const char *, int>> columns = {
      {"Physical Drive", 18}, {"Size", 10}, {"Vendor", 10}, {"Product", 20}, {"Revision", 8}};
  usable_ = List(this, 223, columns);
  Body()->addWidget(usable_);
  WholeDriveNames(*usable_);
  Body()->addWidget(Value(this, 2178));
  auto *moves = new QHBoxLayout;
  auto *add = new QPushButton("Add        v", this);
  add->setObjectName(Id(350));
  auto *remove = new QPushButton("Remove    ^", this);
  remove->setObjectName(Id(1964));
  moves->addWidget(add);
  moves->addWidget(remove);
  moves->addStretch();
  Body()->addLayout(moves);
  selected_ = List(this, 1653, columns);
  Body()->addWidget(selected_);
  WholeDriveNames(*selected_);
  Body()->addWidget(Value(this, 2177));
  connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
  connect(usable_, &QTreeWidget::currentItemChanged, this, [add, remove](QTreeWidgetItem *item) {
    add->setEnabled(item != nullptr);
    remove->setEnabled(false);
  });
  connect(selected_, &QTreeWidget::currentItemChanged, this, [add, remove](QTreeWidgetItem *item) {
    remove->setEnabled(item != nullptr);
    add->setEnabled(false);
  });
  // Built one by one instead of with AddNavigation, because Finish goes between Next and Cancel
  // and buttons stand in the order they are added.
  connect(AddButton("< Back", 392), &QPushButton::clicked, this, [this] { Sheet().PressBack(); });
  connect(AddButton("Next >", 383), &QPushButton::clicked, this, [this] { Sheet().PressNext(); });
  connect(AddButton("Finish...", 2182), &QPushButton::clicked, this, [this] { OnFinish(); });
  connect(AddButton("Cancel", 2), &QPushButton::clicked, this, [this] { Sheet().PostClose(); });
}

void CZOVA2SelectPhys::OnSetActive() {
  // Move and clone end on this page with Finish; another mode goes on with Next, so just one of
  // the two buttons is shown.
  const bool ends_here = Sheet().Mode() == kWizardClone || Sheet().Mode() == kWizardMove;
  Control(2182)->setVisible(ends_here);
  Control(383)->setVisible(!ends_here);
  Sheet().Online().drives.fill(0);
  Fill();
}

void CZOVA2SelectPhys::Fill() {
  const OnlineConfiguration c = ReadOnlineConfiguration(Sheet());
  const ControllerWorkspace w = Sheet().Workspace();
  OnlineSelections &s = Sheet().Online();
  usable_->clear();
  selected_->clear();
  for (size_t slot = 0; slot < c.devices.size() && w.tables; ++slot) {
    // A slot that cannot be used is in neither list but keeps its place in the numbering, which is
    // why the item carries its slot and not its row.
    if (!IsUsableForExpansion(c.devices[slot])) continue;
    const PhysicalDeviceEntry &d = w.tables->devices[slot];
    auto *item = new QTreeWidgetItem(s.drives[slot] ? selected_ : usable_);
    item->setText(0, QString("Channel %1 - Target %2").arg(int(slot) / c.targets).arg(int(slot) % c.targets));
    item->setData(0, Qt::UserRole, int(slot));
    item->setText(1, QString::number(d.size >> 11));
    // The fields have a fixed width and may fill it without a closing zero, so the length is
    // bounded by the field size.
    item->setText(2, QString::fromLatin1(d.vendor.data(), int(strnlen(d.vendor.data(), d.vendor.size()))));
    item->setText(3, QString::fromLatin1(d.product.data(), int(strnlen(d.product.data(), d.product.size()))));
    item->setText(4, QString::fromLatin1(d.revision.data(), int(strnlen(d.revision.data(), d.revision.size()))));
  }
  int32_t lds = 0, drives = 0;
  CountSelections(s.logical_drives, s.drives, lds, drives);
  const int mode = Sheet().Mode();
  if (mode == kWizardClone || mode == kWizardMove) Control(2182)->setEnabled(drives >= s.required_drives);
  Control(350)->setEnabled(false);
  Control(1964)->setEnabled(false);
  const DriveSums sums = SumUsableDriveCapacities(c.devices, s.drives);
  static_cast<QLabel *>(Control(2178))->setText(Mb(sums.unselected));
  static_cast<QLabel *>(Control(2177))->setText(Mb(sums.selected));
}

void CZOVA2SelectPhys::OnAdd() {
  // The flags are set for all picked rows first; Fill deletes the items, so it must wait until the
  // loop is done.
  for (QTreeWidgetItem *item : usable_->selectedItems())
    if (const int slot = item->data(0, Qt::UserRole).toInt(); slot >= 0 && size_t(slot) < kSelectableDrives)
      Sheet().Online().drives[size_t(slot)] = 1;
  Fill();
}

void CZOVA2SelectPhys::OnRemove() {
  for (QTreeWidgetItem *item : selected_->selectedItems())
    if (const int slot = item->data(0, Qt::UserRole).toInt(); slot >= 0 && size_t(slot) < kSelectableDrives)
      Sheet().Online().drives[size_t(slot)] = 0;
  Fill();
}

// Collects the selected slots as channel and target pairs in slot order and sends a start command
// for each, stopping at the first failure. The pairs are appended to drives, so pass it in empty;
// after false it also holds the drive that failed and should not be used.
bool StartSelectedDrives(CRaidSheet &sheet, std::vector<SelectedDrive> &drives) {
  CClientApp &app = sheet.App();
  const OnlineSelections &s = sheet.Online();
  // With no tables at hand 16 targets per channel are assumed; the lower bound of 1 keeps the
  // division below valid.
  const int targets = std::max(sheet.Workspace().tables ? sheet.Workspace().tables->limits.targets_per_channel : 16, 1);
  // Ends once eight drives are collected, so the request builders get at most eight.
  for (size_t slot = 0; slot < s.drives.size() && drives.size() < size_t(kLines); ++slot) {
    if (!s.drives[slot]) continue;
    const SelectedDrive d{uint8_t(int(slot) / targets), uint8_t(int(slot) % targets)};
    drives.push_back(d);
    if (app.Link().StartDeviceCmd(app.m_CurrentController, d.channel, d.target, kStartAnyState) != 0) {
      char text[160];
      std::snprintf(text, sizeof text, "%s\n\n%s: %d, %s: %d", kStartDeviceFailed, "Channel", d.channel, "Target",
                    d.target);
      Tell(app, text);
      return false;
    }
  }
  return true;
}

// Sends the request and reports the outcome. On success it records the expansion as the
// controller's activity, asks the controller view for the status display and closes the wizard; on
// failure it does none of these, so the user can try again.
bool SendOnlineExpansion(CRaidSheet &sheet, uint8_t p1, uint8_t form, std::span<const uint8_t> request) {
  CClientApp &app = sheet.App();
  // Read once, so the activity is recorded for the same controller the command went to.
  const uint8_t controller = app.m_CurrentController;
  std::vector<uint8_t> data(request.begin(), request.end());
  const int status = app.Link().SendQrcCmd(kOpExpandMoveCopy, controller, p1, 0, form, 0, data);
  // A command that did not run starts no activity and keeps the wizard;
  // the controller's code, else the server's refusal, is told (the
  // old-command exchange shows no box of its own).
  if (status != 0) {
    // Above 0 is the controller's own code, shown in hex, so 132 reads 0x84; below 0 the text
    // comes from the link's last error.
    if (status > 0) {
      char text[96];
      std::snprintf(text, sizeof text, "Error returned by firmware. Error code : %#x.", unsigned(status));
      Tell(app, text);
    } else {
      Tell(app, LastErrorText(app.Link()));
    }
    return false;
  }
  // The status object and the view may each be absent; the command has been accepted by now, so
  // the wizard closes all the same.
  if (app.m_GlobalStatus) app.m_GlobalStatus->SetControllerActivity(app.m_CurrentServer, controller, kActivityExpansion);
  if (QWidget *view = app.m_ControllerViewWnd) plat::PostWindowMessage(view, WM_OPEN_LONGOP_STATUS);
  sheet.PostClose();
  return true;
}

bool CZOVA2SelectPhys::OnFinish() {
  CRaidSheet &sheet = Sheet();
  CMoveArrayDlg confirm(this, sheet);
  // No interaction object counts as a refusal. This page has started and sent nothing up to here,
  // so Cancel leaves the drives untouched.
  if (!sheet.App().m_Interaction || sheet.App().m_Interaction->RunDialog(confirm) != QDialog::Accepted) return false;
  const OnlineSelections &s = sheet.Online();
  std::vector<uint8_t> lds;
  for (size_t n = 0; n < s.logical_drives.size(); ++n)
    if (s.logical_drives[n]) lds.push_back(uint8_t(n));
  std::vector<SelectedDrive> drives;
  if (!StartSelectedDrives(sheet, drives)) return false;
  const std::array<uint8_t, 44> request = MoveCloneRequest(lds, drives);
  // A move passes its first logical drive in p1 and sends the first 24 of the 44 bytes; a clone
  // passes 0 and sends them all.
  if (sheet.Mode() == kWizardMove)
    return SendOnlineExpansion(sheet, lds.empty() ? 0 : lds[0], kActionMove, std::span(request).first(kMoveRequestBytes));
  return SendOnlineExpansion(sheet, 0, kActionClone, request);
}

// Confirmation for both move and clone. It reads the selections once, while it is built, and
// changes nothing; OnFinish goes by whether it was accepted.
CMoveArrayDlg::CMoveArrayDlg(QWidget *parent, CRaidSheet &sheet) : QDialog(parent) {
  setObjectName("CMoveArrayDlg");
  setWindowTitle("Move Array");
  const OnlineSelections &s = sheet.Online();
  const OnlineConfiguration c = ReadOnlineConfiguration(sheet);
  auto *grid = new QGridLayout(this);
  QString list;
  int first = -1;
  for (size_t n = 0; n < s.logical_drives.size(); ++n) {
    if (!s.logical_drives[n]) continue;
    list += list.isEmpty() ? QString::number(n) : QString(",%1").arg(n);
    // The first selected drive stands for the array: its members are listed as the old drives.
    if (first < 0) first = int(n);
  }
  auto *drives = Value(this, 2185);
  drives->setText(list);
  grid->addWidget(new QLabel("Logical drives:", this), 0, 0);
  grid->addWidget(drives, 0, 1);
  // The old array's members and the new drives under their headings, at
  // most eight lines each.
  constexpr int kFirstLine = 2;
  grid->addWidget(new QLabel("Old drives", this), 1, 0);
  grid->addWidget(new QLabel("New drives", this), 1, 1);
  const CServerConnection &link = sheet.App().Link();
  uint32_t old_total = 0, new_total = 0;
  if (first >= 0) {
    const LogicalDriveRecord &r = link.m_LogicalDrives[size_t(first)];
    for (int m = 0; m < std::min<int>(r.member_count, kLines); ++m) {
      const DriveMemberRecord &d = r.members[size_t(m)];
      // Same slot numbering as devices; a member outside that list shows 0 MB.
      const int slot = d.channel * c.targets + d.target;
      const uint32_t mb = size_t(slot) < c.devices.size() ? c.devices[size_t(slot)].size >> 11 : 0;
      old_total += mb;
      // Old lines are numbered up from 2188 and new ones down from 2203, at most eight each, so
      // the two runs end at 2195 and 2196 without overlap.
      auto *line = Value(this, 2188 + m);
      line->setText(QString("Channel %1 Target %2  :  %3 MB").arg(d.channel).arg(d.target).arg(mb));
      grid->addWidget(line, kFirstLine + m, 0);
    }
  }
  int line_index = 0;
  // The line limit is in the loop condition, so here the total covers just the drives shown.
  for (size_t slot = 0; slot < s.drives.size() && slot < c.devices.size() && line_index < kLines; ++slot) {
    if (!s.drives[slot]) continue;
    const uint32_t mb = c.devices[slot].size >> 11;
    new_total += mb;
    auto *line = Value(this, 2203 - line_index);
    line->setText(
        QString("Channel %1 Target %2  :  %3 MB").arg(int(slot) / c.targets).arg(int(slot) % c.targets).arg(mb));
    grid->addWidget(line, kFirstLine + line_index++, 1);
  }
  auto *old_sum = Value(this, 2186);
  old_sum->setText(Mb(old_total));
  auto *new_sum = Value(this, 2187);
  new_sum->setText(Mb(new_total));
  grid->addWidget(old_sum, kFirstLine + kLines, 0);
  grid->addWidget(new_sum, kFirstLine + kLines, 1);
  auto *ok = new QPushButton("OK", this);
  ok->setObjectName(Id(1));
  auto *cancel = new QPushButton("Cancel", this);
  cancel->setObjectName(Id(2));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  grid->addWidget(ok, kFirstLine + kLines + 1, 0);
  grid->addWidget(cancel, kFirstLine + kLines + 1, 1);
}

} // namespace host
