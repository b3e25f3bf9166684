/*
 * Shows what a change of RAID level would do to the selected logical drives and sends the change
 * to the controller. OnSetActive rebuilds the page from a fresh ReadOnlineConfiguration and the
 * sheet's Online() selections, OnNewRaid updates one row's size while the user tries levels, and
 * OnFinish gathers the levels into new_raid, starts the drives and sends the request. A row's
 * hidden state and the number stored on its first label tie it to a logical drive, so both must be
 * kept up together.
 */
#include "clients/host/wizard/zova_migration_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cstdio>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/host/engine/engine_types.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/wizard/raid_sheet.h"
#include "clients/host/wizard/zova_pages.h"

namespace host {
namespace {

constexpr uint8_t kActionMigration = 3;
// Control numbers by row; they do not run in order, so the first row's number label is 2216 and
// the second's 2213.
constexpr int kNumberIds[] = {2216, 2213, 2214, 2215};
constexpr int kOldRaidIds[] = {2217, 2218, 2219, 2220};
constexpr int kComboIds[] = {1865, 1916, 1918, 1920};
constexpr int kNewPhysicalIds[] = {2211, 2229, 2230, 2231};
constexpr int kLineIds[] = {2266, 2253, 2254, 2255, 2256, 2257, 2258, 2259};
constexpr int kOldArraySize = 2186, kNewArraySize = 2187;

QString Id(int id) { return QString("idc%1").arg(id); }

QLabel *Text(QWidget *parent, int id = 0) {
  auto *label = new QLabel(parent);
  if (id) label->setObjectName(Id(id));
  return label;
}

// Blocks to MB, held at the 32-bit maximum instead of wrapping when the shifted value is larger.
uint32_t Mb(uint64_t blocks) { return uint32_t(std::min<uint64_t>(blocks >> kSizeShift, UINT32_MAX)); }

// The field width of 2 supplies the gap before a one-digit number, so the words carry no space of
// their own: channel 0, target 3 reads "Channel 0 Target 3".
QString ResultLine(const char *which, int channel, int target, uint32_t mb) {
  char line[96];
  std::snprintf(line, sizeof line, "%s %s%2d %s%2d  %lu MB", which, "Channel", channel, "Target", target,
                static_cast<unsigned long>(mb));
  return QString::fromLatin1(line);
}

// The logical drive's new physical size in MB over its array's members and
// the selected drives; 0 where the level cannot be laid out.
uint32_t NewPhysicalMb(uint8_t code, uint32_t logical_blocks, int members, const OnlineSelections &s) {
  // Bits outside kRaidCodeMask are dropped first, and the level is laid out over old and new
  // drives together: 3 members and 2 selected drives count as 5.
  return Mb(RaidPhysicalCapacity(code & common::kRaidCodeMask, logical_blocks,
                                 members + CountSelectedDrives(s.drives)));
}

} // namespace

CZOVA2SelectRAIDAndSize::CZOVA2SelectRAIDAndSize(CRaidSheet &sheet)
    : CRaidPage(sheet, "CZOVA2SelectRAIDAndSize", "4. Select Logical Drive RAID and Size") {
  auto *grid = new QGridLayout;
  const char *headings[] = {"Logical Drive", "Old RAID",         "New RAID",         "Old Logical Size",
                            "New Logical Size", "Old Physical Size", "New Physical Size"};
  for (int c = 0; c < 7; ++c) {
    auto *heading = new QLabel(headings[c], this);
    SetBoldFont(heading);
    grid->addWidget(heading, 0, c);
  }
  for (int r = 0; r < kRows; ++r) {
    Row &row = rows_[size_t(r)];
    row.number = Text(this, kNumberIds[r]);
    row.old_raid = Text(this, kOldRaidIds[r]);
    row.combo = new QComboBox(this);
    row.combo->setObjectName(Id(kComboIds[r]));
    // Room for the longest level name ("RAID 0+1") before any is listed.
    row.combo->setMinimumContentsLength(8);
    row.combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    row.old_logical = Text(this);
    row.new_logical = Text(this);
    row.old_physical = Text(this);
    row.new_physical = Text(this, kNewPhysicalIds[r]);
    QWidget *cells[] = {row.number, row.old_raid, row.combo, row.old_logical, row.new_logical, row.old_physical,
                        row.new_physical};
    for (int c = 0; c < 7; ++c) grid->addWidget(cells[c], r + 1, c);
    // activated comes from the user's choice alone, so filling the list in OnSetActive does not
    // run OnNewRaid.
    connect(row.combo, &QComboBox::activated, this, [this, r] { OnNewRaid(r); });
  }
  Body()->addLayout(grid);
  auto *lines = new QGridLayout;
  for (int i = 0; i < kResultLines; ++i) {
    lines_[size_t(i)] = Text(this, kLineIds[i]);
    lines->addWidget(lines_[size_t(i)], i, 0);
  }
  Body()->addLayout(lines);
  auto *sizes = new QGridLayout;
  sizes->addWidget(new QLabel("Orignal Array Size:", this), 0, 0);
  sizes->addWidget(Text(this, kOldArraySize), 0, 1);
  sizes->addWidget(new QLabel("New Array Size:", this), 0, 2);
  sizes->addWidget(Text(this, kNewArraySize), 0, 3);
  Body()->addLayout(sizes);
  Body()->addStretch();
  connect(AddButton("<<  Back", 392), &QPushButton::clicked, this, [this] { Sheet().PressBack(); });
  connect(AddButton("Finish", 2182), &QPushButton::clicked, this, [this] { OnFinish(); });
  connect(AddButton("Cancel", 2), &QPushButton::clicked, this, [this] { Sheet().PostClose(); });
}

// Starts by hiding the rows and emptying their level lists, as the selection may have changed
// since the last visit; then fills rows for the selected drives and lists the drives of the array.
void CZOVA2SelectRAIDAndSize::OnSetActive() {
  for (Row &row : rows_) {
    for (QWidget *w : {static_cast<QWidget *>(row.number), static_cast<QWidget *>(row.old_raid),
                       static_cast<QWidget *>(row.combo), static_cast<QWidget *>(row.old_logical),
                       static_cast<QWidget *>(row.new_logical), static_cast<QWidget *>(row.old_physical),
                       static_cast<QWidget *>(row.new_physical)})
      w->hide();
    row.combo->clear();
  }
  for (QLabel *line : lines_) line->hide();
  const OnlineConfiguration c = ReadOnlineConfiguration(Sheet());
  OnlineSelections &s = Sheet().Online();
  // Set up afresh: a drive without a row keeps its level.
  s.new_raid.fill(0);
  for (size_t n = 0; n < s.new_raid.size() && n < c.spans.size(); ++n)
    s.new_raid[n] = c.spans[n].raid & common::kRaidCodeMask;
  int row_index = 0, first = -1;
  for (size_t n = 0; n < s.logical_drives.size() && n < c.spans.size(); ++n) {
    if (!s.logical_drives[n]) continue;
    // Taken before the row check, so the array listed below is found even when there is no plan to
    // fill rows from.
    if (first < 0) first = int(n);
    if (row_index >= kRows || !c.plan) continue;
    const LogicalDriveEntry &e = (*c.plan)[n];
    const uint8_t code = e.raid & common::kRaidCodeMask;
    Row &row = rows_[size_t(row_index++)];
    row.number->setText(QString::number(n));
    // OnNewRaid and OnFinish read the drive number from this property; the row index would not do,
    // since selected drives 2 and 5 sit in rows 0 and 1.
    row.number->setProperty("logical_drive", int(n));
    row.old_raid->setText(common::RaidLevelName(code));
    row.old_logical->setText(QString::number(Mb(e.logical_size)));
    // The logical size stays the same; the new level and the added drives show in the physical
    // size.
    row.new_logical->setText(QString::number(Mb(e.logical_size)));
    row.old_physical->setText(QString::number(Mb(e.raw_size)));
    row.new_physical->setText(QString::number(NewPhysicalMb(code, e.logical_size, c.spans[n].member_count, s)));
    for (uint8_t level : MigrationLevels(code)) row.combo->addItem(common::RaidLevelName(level), int(level));
    // If the current level is not among those offered, findData gives -1 and the combo has no
    // current data; OnFinish then passes the row over and new_raid keeps the level set above.
    row.combo->setCurrentIndex(row.combo->findData(int(code)));
    for (QWidget *w : {static_cast<QWidget *>(row.number), static_cast<QWidget *>(row.old_raid),
                       static_cast<QWidget *>(row.combo), static_cast<QWidget *>(row.old_logical),
                       static_cast<QWidget *>(row.new_logical), static_cast<QWidget *>(row.old_physical),
                       static_cast<QWidget *>(row.new_physical)})
      w->show();
  }
  // The first selected drive's array: its members, then the new drives,
  // eight lines in all.
  uint64_t old_mb = 0, new_mb = 0;
  int line = 0;
  // A slot is channel times targets plus target: with 16 targets, channel 1 target 3 is slot 19. A
  // slot past the device list counts as 0 MB.
  auto size_of = [&c](int channel, int target) {
    const size_t slot = size_t(channel * c.targets + target);
    return slot < c.devices.size() ? Mb(c.devices[slot].size) : 0u;
  };
  if (first >= 0) {
    const LogicalDriveRecord &r = Sheet().App().Link().m_LogicalDrives[size_t(first)];
    for (size_t m = 0; m < std::min<size_t>(r.member_count, r.members.size()); ++m) {
      const uint32_t mb = size_of(r.members[m].channel, r.members[m].target);
      old_mb += mb;
      // The lines stop at eight but the sum goes on, so the totals also cover drives that have no
      // line.
      if (line < kResultLines) {
        lines_[size_t(line)]->setText(ResultLine("Old drive:", r.members[m].channel, r.members[m].target, mb));
        lines_[size_t(line++)]->show();
      }
    }
  }
  // The migrated array consists of the old members and the added drives, so the new total starts
  // from the old one.
  new_mb = old_mb;
  for (size_t slot = 0; slot < s.drives.size() && slot < c.devices.size(); ++slot) {
    if (!s.drives[slot]) continue;
    const int channel = int(slot) / c.targets, target = int(slot) % c.targets;
    const uint32_t mb = size_of(channel, target);
    new_mb += mb;
    if (line < kResultLines) {
      lines_[size_t(line)]->setText(ResultLine("New drive:", channel, target, mb));
      lines_[size_t(line++)]->show();
    }
  }
  static_cast<QLabel *>(Control(kOldArraySize))->setText(QString("%1 MB").arg(old_mb));
  static_cast<QLabel *>(Control(kNewArraySize))->setText(QString("%1 MB").arg(new_mb));
}

// Updates the display alone; the level itself is read from the combo at Finish.
void CZOVA2SelectRAIDAndSize::OnNewRaid(int r) {
  Row &row = rows_[size_t(r)];
  const QVariant level = row.combo->currentData();
  const QVariant number = row.number->property("logical_drive");
  if (!level.isValid() || !number.isValid()) return;
  const OnlineConfiguration c = ReadOnlineConfiguration(Sheet());
  const size_t n = size_t(number.toInt());
  if (!c.plan || n >= c.spans.size()) return;
  const uint32_t mb =
      NewPhysicalMb(uint8_t(level.toInt()), (*c.plan)[n].logical_size, c.spans[n].member_count, Sheet().Online());
  if (mb != 0) row.new_physical->setText(QString::number(mb));
}

bool CZOVA2SelectRAIDAndSize::OnFinish() {
  CRaidSheet &sheet = Sheet();
  OnlineSelections &s = sheet.Online();
  for (const Row &row : rows_) {
    const QVariant level = row.combo->currentData();
    const QVariant number = row.number->property("logical_drive");
    // isHidden tells whether the row itself was hidden by OnSetActive, whatever the state of the
    // page around it. A hidden row may still carry a drive number from an earlier visit.
    if (row.combo->isHidden() || !level.isValid() || !number.isValid()) continue;
    const int n = number.toInt();
    if (n >= 0 && size_t(n) < s.new_raid.size()) s.new_raid[size_t(n)] = level.toInt();
  }
  const std::vector<MigratedDrive> lds = MigratedDrives(s.logical_drives, s.new_raid);
  std::vector<SelectedDrive> drives;
  // The drives are started before the request that names them; a failed start returns here with no
  // request sent and the page still open.
  if (!StartSelectedDrives(sheet, drives)) return false;
  const std::array<uint8_t, 73> request = MigrationRequest(lds, drives);
  return SendOnlineExpansion(sheet, 0, kActionMigration, request);
}

QString CZOVA2SelectRAIDAndSize::RowText(int r, int column) const {
  const Row &row = rows_[size_t(r)];
  // The combo has no entry here, so column 2 is the old logical size and not the new RAID level.
  const QLabel *cells[] = {row.number, row.old_raid, row.old_logical, row.new_logical, row.old_physical,
                           row.new_physical};
  return column >= 0 && column < 6 && !row.number->isHidden() ? cells[column]->text() : QString();
}

QStringList CZOVA2SelectRAIDAndSize::ResultLines() const {
  QStringList shown;
  for (const QLabel *line : lines_)
    if (!line->isHidden()) shown << line->text();
  return shown;
}

} // namespace host
