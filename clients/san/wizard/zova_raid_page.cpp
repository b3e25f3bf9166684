/*
 * Fills and runs the last page of a RAID migration. Each time the page is shown, OnSetActive
 * rebuilds the rows, drive lines and totals from the shared ZovaSelection, the engine's logical
 * drives and the controller description. A level picked in a row changes only the displayed
 * physical size. Finish copies the rows' levels into the selection, sends the request and closes
 * the sheet unless the drives did not start.
 */
#include "clients/san/wizard/zova_raid_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "clients/platform/window_messages.h"
#include "clients/san/card/card_window.h"
#include "clients/san/card/dialog_openers.h"
#include "clients/san/client_messages.h"
#include "clients/san/engine/commit_rules.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/zova_pages.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/link/zova_requests.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/wizard/raid_sheet.h"

namespace san {
namespace {

// The control ids of each column, indexed by row; they are tabulated because they do not run in
// sequence, unlike the old RAID labels, which count up from 2217.
constexpr std::array<int, 4> kNumberIds = {2216, 2213, 2214, 2215};
constexpr std::array<int, 4> kComboIds = {1865, 1916, 1918, 1920};
constexpr std::array<int, 4> kOldLogicalIds = {2242, 2244, 2246, 2248};
constexpr std::array<int, 4> kNewLogicalIds = {2250, 2251, 2227, 2228};
constexpr std::array<int, 4> kOldPhysicalIds = {2243, 2245, 2247, 2249};
constexpr std::array<int, 4> kNewPhysicalIds = {2211, 2229, 2230, 2231};
constexpr std::array<int, 8> kResultIds = {2266, 2253, 2254, 2255, 2256, 2257, 2258, 2259};
// Sizes are held in blocks, and 2048 of them make one MB: 409600 blocks show as 200. The division
// drops any part of an MB.
constexpr uint32_t kBlocksPerMb = 2048;
constexpr uint8_t kOtherLongOperation = 3;

QLabel *IdLabel(int id, QWidget *parent) {
  auto *l = new QLabel(parent);
  l->setObjectName(QString("idc%1").arg(id));
  return l;
}

// Codes 6 and 7 have names of their own; any other code is printed as the level itself, so 5 gives
// "RAID 5".
QString RaidName(int code) {
  if (code == 7) return "JBOD";
  if (code == 6) return "RAID 0+1";
  return QString("RAID %1").arg(code);
}

// The negative test comes before the cast to size_t; an index outside the connection's records
// counts as 0 members.
int Members(int drive) {
  const auto &records = App().Connection().m_LogicalDrives;
  return drive >= 0 && size_t(drive) < records.size() ? records[size_t(drive)].member_count : 0;
}

} // namespace

CZOVA2SelectRAIDAndSize::CZOVA2SelectRAIDAndSize(CRaidSheet &sheet)
    : CWizardPage(sheet, "CZOVA2SelectRAIDAndSize", "4. Select Logical Drive RAID and Size") {
  QBoxLayout *area = LayOutWithPicture(0);
  auto *grid = new QGridLayout;
  const char *headings[] = {"Logical\nDrive", "Old RAID", "New RAID", "Old Logical\nSize (MB)", "New Logical\nSize (MB)",
                            "Old Physical\nSize (MB)", "New Physical\nSize (MB)"};
  for (int c = 0; c < 7; ++c) grid->addWidget(Label(headings[c]), 0, c);
  for (size_t r = 0; r < rows.size(); ++r) {
    Row &row = rows[r];
    row.number = IdLabel(kNumberIds[r], this);
    row.old_raid = IdLabel(2217 + int(r), this);
    row.new_raid = Named(new QComboBox(this), kComboIds[r]);
    row.new_raid->setMinimumWidth(100);
    row.old_logical = IdLabel(kOldLogicalIds[r], this);
    row.new_logical = IdLabel(kNewLogicalIds[r], this);
    row.old_physical = IdLabel(kOldPhysicalIds[r], this);
    row.new_physical = IdLabel(kNewPhysicalIds[r], this);
    QWidget *cells[] = {row.number, row.old_raid, row.new_raid, row.old_logical, row.new_logical, row.old_physical,
                        row.new_physical};
    for (int c = 0; c < 7; ++c) grid->addWidget(cells[c], int(r) + 1, c);
    // The row is captured by index and looked up in the fixed array on each signal. Qt emits
    // activated only for a user's choice, so filling the combo in OnSetActive does not call
    // OnRaidChosen.
    connect(row.new_raid, &QComboBox::activated, this, [this, r] { OnRaidChosen(rows[r]); });
  }
  area->addLayout(grid);
  for (size_t i = 0; i < results.size(); ++i) {
    results[i] = IdLabel(kResultIds[i], this);
    area->addWidget(results[i]);
  }
  auto *totals = new QHBoxLayout;
  old_total = IdLabel(2186, this);
  new_total = IdLabel(2187, this);
  totals->addWidget(new QLabel("Old array:", this));
  totals->addWidget(old_total);
  totals->addWidget(new QLabel("New array:", this));
  totals->addWidget(new_total);
  totals->addStretch();
  area->addLayout(totals);
  area->addStretch();
  finish = Named(new QPushButton("Finish...", this), 2182);
  finish->setAutoDefault(false);
  // "<<  Back" goes back one page.
  AddButtons(true, false, finish);
  connect(finish, &QPushButton::clicked, this, [this] { MigrateRaid(); });
}

// Starts from a blank page on every visit, since the selection may have changed on the pages
// before; a level chosen on an earlier visit is replaced by the drive's present one.
void CZOVA2SelectRAIDAndSize::OnSetActive() {
  CWizardPage::OnSetActive();
  ZovaSelection &s = TheZovaSelection();
  const LogicalDriveTable &planned = App().Engine().LogicalDriveEntries();
  const ControllerDescription &d = TheControllerDescription();
  const int added = SelectedDeviceCount(s);
  size_t r = 0;
  int first = -1;
  for (Row &row : rows) {
    // With -1 the row is skipped by OnRaidChosen and MigrateRaid, so a drive left over from an
    // earlier visit cannot get into the request.
    row.drive = -1;
    for (QWidget *w : std::initializer_list<QWidget *>{row.number, row.old_raid, row.new_raid, row.old_logical,
                                                       row.new_logical, row.old_physical, row.new_physical})
      w->hide();
  }
  for (QLabel *l : results) l->hide();
  for (size_t i = 0; i < kZovaLogicalDrives; ++i) {
    if (!s.logical_drives[i]) continue;
    const LogicalDriveEntry &e = planned[i];
    // The top bit is not part of the level: 0x85 gives code 5.
    const int code = e.raid & 0x7F;
    s.new_raid[i] = code; // kept unless a row chooses another
    if (first < 0) first = int(i);
    // The loop goes on past the fourth row so that further selected drives still get their present
    // level in new_raid, though they have no row to change it in.
    if (r >= rows.size()) continue;
    Row &row = rows[r++];
    row.drive = int(i);
    row.number->setText(QString::number(i));
    row.old_raid->setText(RaidName(code));
    row.old_logical->setText(QString::number(e.logical_size / kBlocksPerMb));
    row.new_logical->setText(QString::number(e.logical_size / kBlocksPerMb));
    row.old_physical->setText(QString::number(e.physical_size / kBlocksPerMb));
    // The logical size stays as it is while the array grows: a drive on 3 members with 2 devices
    // added is worked out over 5. A result of 0 leaves the cell blank.
    const uint32_t grown = RaidPhysicalSize(code, e.logical_size, Members(int(i)) + added);
    row.new_physical->setText(grown ? QString::number(grown / kBlocksPerMb) : QString());
    row.new_raid->clear();
    for (const RaidOffer &o : MigrationOffers(code)) row.new_raid->addItem(o.name, o.code);
    // findData gives -1 when the present level is not among the offers; the first offer is then
    // selected instead.
    row.new_raid->setCurrentIndex(std::max(0, row.new_raid->findData(code)));
    for (QWidget *w : std::initializer_list<QWidget *>{row.number, row.old_raid, row.new_raid, row.old_logical,
                                                       row.new_logical, row.old_physical, row.new_physical})
      w->show();
  }
  // The old drives of the first selected drive, then the new ones; eight
  // lines, the totals count them all.
  uint64_t old_mb = 0, new_mb = 0;
  size_t line = 0;
  // Does nothing once all the result labels are used. The callers add to the totals before calling
  // it, so drives without a line still count.
  const auto put = [&](const char *what, int channel, int target, uint64_t mb) {
    if (line >= results.size()) return;
    results[line]->setText(QString::asprintf("%s %s%2d %s%2d  %lu MB", what, "Channel", channel, "Target", target,
                                             static_cast<unsigned long>(mb)));
    results[line++]->show();
  };
  if (first >= 0) {
    const common::LogicalDriveRecord &rec = App().Connection().m_LogicalDrives[size_t(first)];
    // The record's own member count is capped at the size of its member array, which keeps the
    // loop inside it.
    const size_t members = std::min<size_t>(rec.member_count, rec.members.size());
    for (size_t m = 0; m < members; ++m) {
      const int slot = d.SlotOf(rec.members[m].channel, rec.members[m].target);
      // A slot outside the device table counts as 0 MB; a negative one becomes a huge size_t and
      // fails the same test.
      const uint64_t mb = size_t(slot) < d.DeviceInfoTable.size() ? d.DeviceInfoTable[size_t(slot)].size / kBlocksPerMb : 0;
      old_mb += mb;
      put("Old drive:", rec.members[m].channel, rec.members[m].target, mb);
    }
  }
  // Slots run channel by channel: with 15 targets per channel, slot 17 is channel 1, target 2. The
  // TargetsPerChannel test also keeps the division from running on zero.
  for (size_t slot = 0; slot < kZovaDevices && d.TargetsPerChannel > 0; ++slot) {
    if (!s.devices[slot]) continue;
    const uint64_t mb = slot < d.DeviceInfoTable.size() ? d.DeviceInfoTable[slot].size / kBlocksPerMb : 0;
    new_mb += mb;
    put("New drive:", int(slot) / d.TargetsPerChannel, int(slot) % d.TargetsPerChannel, mb);
  }
  old_total->setText(QString("%1 MB").arg(old_mb));
  new_total->setText(QString("%1 MB").arg(old_mb + new_mb));
}

// Only the display changes here; MigrateRaid reads the combo itself later. When no size can be
// worked out, the figure already shown stays.
void CZOVA2SelectRAIDAndSize::OnRaidChosen(Row &row) {
  if (row.drive < 0) return;
  const int code = row.new_raid->currentData().toInt();
  const LogicalDriveEntry &e = App().Engine().LogicalDriveEntries()[size_t(row.drive)];
  const uint32_t grown = RaidPhysicalSize(code, e.logical_size, Members(row.drive) + SelectedDeviceCount(TheZovaSelection()));
  if (grown != 0) row.new_physical->setText(QString::number(grown / kBlocksPerMb));
}

void CZOVA2SelectRAIDAndSize::MigrateRaid() {
  CClientApp &app = App();
  ZovaSelection &s = TheZovaSelection();
  // An empty combo has index -1 and its data would read as 0, which is RAID 0; the index test
  // leaves the level set by OnSetActive in place.
  for (const Row &row : rows)
    if (row.drive >= 0 && row.new_raid->currentIndex() >= 0) s.new_raid[size_t(row.drive)] = row.new_raid->currentData().toInt();
  CServerConnection &link = app.Connection();
  const ControllerDescription &d = TheControllerDescription();
  const uint8_t controller = app.m_nController;
  const int result = SendZovaRequest(link, controller, kWizardMigration, s, d.TargetsPerChannel);
  // The sheet stays open here, so the user can try again or go back; any other result closes it,
  // but only 0 opens the status display.
  if (result == 1) return; // a drive did not start: nothing was sent
  auto *window = dynamic_cast<CCardSplitter *>(app.m_pControllerWnd.data());
  if (result == 0) {
    if (app.m_pGlobalStatus) app.m_pGlobalStatus->SetControllerActivity(app.m_nServer, controller, kOtherLongOperation);
    // Newer firmware on the new interface gets the status opened directly; otherwise a message is
    // posted, which the window handles after this method has returned.
    if (link.m_NewInterface && d.FirmwareNumber >= kModalLongOpFirmware) Openers().RunLongOpStatus(window);
    else if (window) plat::PostWindowMessage(window, WM_OPEN_LONGOP_STATUS);
  }
  Sheet().close();
}

} // namespace san
