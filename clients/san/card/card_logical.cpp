// The controller window's logical-drive list (its load, with the
// controller's long operation and initialisations) and the operations the
// wizard and dialogs call on the window's lists.
#include <algorithm>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/san/card/card_model.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace san {

namespace {

// Logical-device record (GetLogDevInfoIoctl, at buffer byte 32).
constexpr size_t kRecordAt = 32;
// These offsets count from the start of the record, so the block count at 40 lies at buffer byte
// 32 + 40 = 72.
constexpr size_t kLdStatus = 0, kLdNumber = 9, kLdState = 10, kLdBlocks = 40, kLdStripeCode = 84,
                 kLdCacheLineCode = 85;
constexpr size_t kRebuildOperation = 24, kRebuildDrive = 11; // GetRebuildStatus reply
constexpr size_t kParamWritePolicy = 7;                      // logical-device parameters
// Unlike the record offsets above, these index the buffer directly, at bytes 20 and 24.
constexpr size_t kInitTotal = 16 + 4, kInitDone = 16 + 8;    // request 39's reply
constexpr uint8_t kSysdevInitStatus = 39;                    // KIVS_SYSDEV_INITSTATUS
constexpr uint8_t kHighestRaidCode = 9;

} // namespace

// Joins each drive's device reply with the configuration record of the same number held by the
// link, so the configuration read in LoadDevices has to come first. A failing or refused request
// ends the list early and still returns 0; ldCount tells how many items were filled.
int CardModel::LoadLogicalDrives() {
  totalLogicalMB = 0;
  ldCount = 0;
  selectedCell = selectedCell2 = -1;
  unknownRaidShown = 0;
  // When no activity is kept for this controller, a local zero one stands in, so the code below
  // needs no null checks and whatever it sets there is dropped on return.
  CControllerActivity none = CControllerActivity::Zero();
  CControllerActivity *activity = servers_.Activity(server, controller);
  if (!activity) activity = &none;
  // A long operation marked without a status window following it is read
  // again at every load: its end frees the controller however the user
  // comes back to the window.
  const bool refresh = activity->RereadsLongOperation();
  // The loop below counts the initialising drives afresh, so the count must start from zero or
  // repeated loads would add up. If the status request fails, no long operation stays marked.
  if (refresh) {
    activity->SetInitState(0);
    activity->longOperation = kNoLongOperation;
    if (link_.GetRebuildStatus(uint8_t(controller), 0) == 0)
      activity->longOperation = common::LongOperationOfRebuildStatus(link_.m_Buffer[kRebuildOperation]);
  }
  // Clears up to the controller's maximum, not its present drive count, so a drive deleted since
  // the last load leaves no old entry.
  const int listed = std::min(d_.MaxLogicalDrives, kMaxListedDrives);
  for (int i = 0; i < listed; ++i) ldItems[size_t(i)] = CLogDrvItem{};

  // i is the place in the list, n the drive number asked for. With drives 0 and 2, the second
  // request asks for 1, a reply naming 2 fills ldItems[1], and the next request asks for 3.
  int n = 0;
  for (int i = 0; i < d_.ControllerLogicalDriveCount && i < kMaxListedDrives; ++i) {
    if (link_.GetLogDevInfoIoctl(uint8_t(controller), uint8_t(n)) != 0) break;
    const uint8_t *r = &link_.m_Buffer[kRecordAt];
    if (proto::get_u16le(r + kLdStatus) != 0) break;
    // The number indexes the 32-record copy and must not go back.
    if (r[kLdNumber] >= kMaxLogicalDrives || r[kLdNumber] < n) break;
    n = r[kLdNumber];
    // r points into the link's shared buffer, which later requests in this pass reuse, so the
    // fields are copied out first.
    const uint8_t state = r[kLdState];
    const uint32_t blocks = proto::get_u32le(r + kLdBlocks);
    const uint8_t stripe_code = r[kLdStripeCode], cache_line_code = r[kLdCacheLineCode];

    LogicalDriveRecord &config = link_.m_LogicalDrives[size_t(n)];
    CLogDrvItem &item = ldItems[size_t(i)];
    item.raid = config.raid & common::kRaidCodeMask;
    item.write_back = config.raid & common::kWriteBackBit;
    // The flag limits the box to one per load; the drive is listed all the same.
    if (item.raid > kHighestRaidCode && !unknownRaidShown) {
      unknownRaidShown = 1;
      app_.ShowBox("UnExpected data received from server", plat::BoxIcon::None);
    }
    // 2048 blocks make one megabyte, rounded down: 5000 blocks give 2, and fewer than 2048 give 0.
    item.logical_size = blocks >> 11;
    item.physical_size = config.size >> 11;
    totalLogicalMB += item.logical_size;
    item.state = uint32_t(MapLogicalDriveState(state, StatesInFsiCoding()));
    if (d_.FsiMode) {
      item.stripe_kb = uint16_t(CServerConnection::DecodeSizeCode(stripe_code));
      item.cache_line_kb = uint16_t(CServerConnection::DecodeSizeCode(cache_line_code));
    } else {
      item.stripe_kb = uint16_t(stripeKB);
      item.cache_line_kb = uint16_t(cacheLineKB);
    }
    // The size goes in doubled: 64 KB passes 128, whose highest set bit is bit 7.
    config.stripe_code = CServerConnection::HighestBitIndex(2u * item.stripe_kb);
    config.cache_line_code = CServerConnection::HighestBitIndex(2u * item.cache_line_kb);
    if (d_.FsiMode && link_.GetLogDevParameter(uint8_t(controller), uint8_t(n)) == 0)
      config.cache_flags = link_.m_Buffer[proto::kNcmdData + kParamWritePolicy];
    item.list_index = uint32_t(i);
    item.number = uint32_t(n);
    ++ldCount;
    item.highlight = 0;
    const size_t spans = std::min<size_t>(config.span_count, kMaxDriveSpans);
    for (size_t k = 0; k < item.spans.size(); ++k)
      item.spans[k] = k < spans ? uint16_t(config.span_arrays[k] & 0xFFFF) : kSpanEnd;
    // A drive counts as initialising while its done figure differs from a nonzero total: 400 of
    // 1000 counts, 1000 of 1000 does not.
    if (refresh && link_.SendSimpleRequest(uint8_t(controller), uint8_t(n), kSysdevInitStatus) == 0) {
      const uint32_t total = proto::get_u32le(&link_.m_Buffer[kInitTotal]);
      const uint32_t done = proto::get_u32le(&link_.m_Buffer[kInitDone]);
      if (total != 0 && done != total) activity->IncrementInit();
    }
    n = (n + 1) & 0xFF;
  }
  const uint8_t long_op = activity->longOperation;
  // The code may be held plain or with the shown offset added, so both are tested. This follows
  // the loop because it replaces the state stored there, and it matches by drive number, since
  // list positions can differ.
  if ((long_op == kLongOpConsistencyCheck || long_op == kLongOpConsistencyCheck + kLongOpShownOffset) &&
      link_.GetRebuildStatus(uint8_t(controller), 0) == 0) {
    const uint8_t checked = link_.m_Buffer[kRebuildDrive];
    for (int i = 0; i < ldCount; ++i)
      if (ldItems[size_t(i)].number == checked) ldItems[size_t(i)].state = kLdChecking;
  }
  activity->SetRefreshPending(0);
  return 0;
}

// Entries keep their list position, so a drive of size 0 leaves a cleared entry instead of moving
// later ones up.
void CardModel::CopyLogicalDrivesToEngine(ConfigEngine &engine) const {
  LogicalDriveTable &table = engine.LogicalDriveEntries();
  table = {};
  const int limit = std::min<int>({d_.ControllerLogicalDriveCount, kMaxListedDrives, int(table.size())});
  for (int i = 0; i < limit; ++i) {
    const CLogDrvItem &item = ldItems[size_t(i)];
    if (item.logical_size == 0) continue;
    LogicalDriveEntry &entry = table[size_t(i)];
    entry.number = item.number;
    // Back to blocks, in whole megabytes: a drive of 5000 blocks, held as 2, becomes 4096.
    entry.physical_size = item.physical_size << 11;
    entry.logical_size = item.logical_size << 11;
    entry.raid = item.raid;
    if (item.raid < entry.allowed_raid.size()) entry.allowed_raid[item.raid] = 1;
    entry.write_back = item.write_back;
    entry.initialise = item.initialise;
    entry.stripe_size_kb = item.stripe_kb;
    entry.cache_line_kb = item.cache_line_kb;
  }
}

// Works from the cells LoadDevices filled, in channel and then target order, and stores slot
// numbers.
int CardModel::CollectHotSpareDrives(ConfigEngine &engine) const {
  SpareList &spares = engine.Spares();
  spares = {};
  for (int c = 0; c < d_.ChannelCount; ++c)
    for (int t = 0; t < d_.TargetsPerChannel; ++t) {
      if (DeviceCell(c, t).display_kind != 2) continue;
      if (spares.count >= spares.devices.size()) return spares.count; // the list is full
      spares.devices[spares.count++] = uint16_t(d_.SlotOf(c, t));
    }
  return spares.count;
}

void CardModel::BuildArrayDriveIndex(ConfigEngine &engine) const {
  DriveGroupList &groups = engine.DriveGroups();
  groups = {};
  // Group a stands for disk array a; the smallest of the three bounds keeps the index inside both
  // tables.
  const size_t arrays = std::min<size_t>({link_.m_DiskArrayCount, kMaxDiskArrays, groups.size()});
  for (size_t a = 0; a < arrays; ++a) {
    const DiskArrayRecord &array = link_.m_DiskArrays[a];
    DriveGroupEntry &group = groups[a];
    group.count = std::min<uint16_t>(array.member_count, uint16_t(group.devices.size()));
    for (size_t j = 0; j < group.count && j < array.members.size(); ++j)
      group.devices[j] = uint16_t(d_.SlotOf(array.members[j].channel, array.members[j].target));
  }
}

// Looks at the states of the last LoadLogicalDrives, where a drive under consistency check no
// longer counts as online. With no logical drives the answer is 1.
int CardModel::AllLogicalDrivesOnline() const {
  for (int i = 0; i < d_.ControllerLogicalDriveCount && i < kMaxListedDrives; ++i)
    if (ldItems[size_t(i)].state != kLdOnline) return 0;
  return 1;
}

} // namespace san
