// The configuration write of new-interface controllers: the engine's
// working model goes to the controller as configuration records, by the
// wizard's operation type. The first failing command ends the write with
// its result; records already sent stay on the controller.
#include <algorithm>
#include <optional>
#include <memory>
#include <set>
#include <vector>

#include "clients/common/engine/config_snapshot.h"
#include "clients/san/link/config_stream.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/engine/capacity.h"
#include "clients/san/engine/config_engine.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace san {

namespace {

// The most bytes ConfigStreamSender::Make lets a stream reach before it sends; a record that ends
// exactly at 4096 still fits.
constexpr size_t kStreamRoom = 4096;
// Ids for device records of drives the controller has no id for yet. They count down from here
// within one stream (0xFFFF, 0xFFFE, ...), so no two records of it share one.
constexpr uint16_t kFirstInventedDevice = 0xFFFF;
// The arrays under a spanned drive take ids downwards from here, one per span.
constexpr uint16_t kFirstInventedArray = stream::kLastArrayId;
constexpr uint8_t kNewState = 1;
// The write-back of a refused write meets a controller that may still be
// busy: like the configuration image's write it is tried up to three
// times a second apart while the controller answers busy.
constexpr int kWriteBackTries = 3;
constexpr uint32_t kWriteBackRetryMs = 1000;
// Bit 15 is masked off before the comparison, so 0x8106 counts as busy too.
constexpr int32_t kBusyStatus = 0x106; // masked with 0x7FFF

// Identifies a physical drive by its place. The ordering (channel, then target) matters: it makes
// begin() of a std::set<Drive> the lowest drive, which the choice of a group relies on.
struct Drive {
  uint8_t channel = 0, target = 0;
  bool operator<(const Drive &o) const { return channel != o.channel ? channel < o.channel : target < o.target; }
  bool operator==(const Drive &) const = default;
};

Drive DriveOf(const ModelExtent &e) { return Drive{e.channel, e.target}; }

// Every drive a logical drive uses.
std::set<Drive> DrivesOf(const ConfigLogicalDrive &d) {
  // The set folds repeats, as a drive can carry several extents of one logical drive. Both counts
  // are clamped to the array bounds, so an oversized count in the model reads nothing beyond them.
  std::set<Drive> drives;
  for (int a = 0; a < d.arm_count && a < kMaxArms; ++a)
    for (int e = 0; e < d.arms[a].extent_count && e < kMaxExtents; ++e) drives.insert(DriveOf(d.arms[a].extents[e]));
  return drives;
}

// Arm 0 speaks for the others: callers index extents of each arm up to this count.
int SpanCount(const ConfigLogicalDrive &d) { return std::min<int>(d.arms[0].extent_count, kMaxExtents); }
int ArmCount(const ConfigLogicalDrive &d) { return std::min<int>(d.arm_count, kMaxArms); }

} // namespace

// The device id of the first drive (lowest channel, then target) that the
// kept logical drives use: the group the drives an edit declares join.
// kUnknownDevice when the controller knows none of them.
uint16_t CServerConnection::FirstKeptDriveId(const ConfigModel &w, int kept) {
  // Gathering the drives of all kept logical drives first gives one order across them, so the
  // answer does not depend on which logical drive comes first in the model.
  std::set<Drive> drives;
  for (int d = 0; d < kept && d < kMaxModelLogicalDrives; ++d)
    for (const Drive &drive : DrivesOf(w.logical_drives[d])) drives.insert(drive);
  for (const Drive &drive : drives)
    if (const uint16_t id = TranslatePhysDevToRaidDev(drive.channel, drive.target); id != stream::kUnknownDevice)
      return id;
  return stream::kUnknownDevice;
}

// Collects records and sends them: with CreateNewConf until a
// configuration exists (then the group id of the last device declared is
// the one further records name), with AddNewConf after.
class ConfigStreamSender {
public:
  explicit ConfigStreamSender(CServerConnection &c) : c_(c) {}

  // Sends what is there first when the record would not fit the room.
  int Make(size_t record_length) {
    // With 4090 bytes held, a 16-byte record would make 4106, so the 4090 go out first. A nonzero
    // result is that send's failure, and the caller must then not add its record.
    if (out_.size() + record_length <= kStreamRoom) return 0;
    return Send();
  }
  int Send() {
    int result;
    if (!c_.m_AddingToConfig) {
      result = c_.CreateNewConf(out_.Bytes());
      if (result == 0) {
        // The lookup has to follow the creation, as the controller has no id for a new drive
        // before it. It uses last_, so a creating stream must hold a device record added through
        // Device().
        c_.m_ConfigGroupId = c_.TranslatePhysDevToRaidDev(last_.channel, last_.target);
        c_.m_AddingToConfig = 1;
      }
    } else {
      result = c_.AddNewConf(c_.m_ConfigGroupId, out_.Bytes());
    }
    // Cleared after a failure as well, so refused records are not sent again with later ones.
    out_.Clear();
    return result;
  }
  int Device(uint8_t controller, Drive drive, uint16_t id, uint8_t state, uint32_t size) {
    // Make may send the stream, and Send looks up last_. Updating last_ after Make keeps it naming
    // a drive that was in the stream just sent.
    if (int r = Make(stream::kHeadSize)) return r;
    out_.Device(state, id, size, controller, drive.channel, drive.target, 0);
    last_ = drive;
    return 0;
  }
  // Hands out the same writer Device() fills, so whoever writes to it directly must send or clear
  // pending device records first.
  stream::Writer &Out() { return out_; }
  bool Empty() const { return out_.size() == 0; }

private:
  CServerConnection &c_;
  stream::Writer out_;
  Drive last_;
};

namespace {

// The records of one logical drive in its group: a span's record on its
// drives, or an array record per span and a RAID 12 record over them.
struct DriveRecords {
  // Both are references and must outlive this struct, and they must describe the same logical
  // drive: the planned table is indexed by the drive's place in the model, not by its number.
  const ConfigLogicalDrive &d;
  const LogicalDriveEntry &planned;
  // Bit 7 is not part of the RAID level: 0x85 gives level 5. The write policy goes into the record
  // through Flags() instead.
  uint8_t Raid() const { return d.raid & 0x7F; }
  uint8_t Flags() const { return (d.raid & kWriteBackBit) ? stream::kWriteBackFlag : 0; }
  // The size in KB is doubled before its highest bit is taken: a 64 KB stripe passes 128 to
  // HighestBitIndex.
  uint8_t Stripe() const { return CServerConnection::HighestBitIndex(2u * planned.stripe_size_kb); }
  uint8_t CacheLine() const { return CServerConnection::HighestBitIndex(2u * planned.cache_line_kb); }
  // Multiplied in 64 bits so that the product cannot wrap before SaturateBlocks limits it. Three
  // arms of 1000 blocks give 3000 raw blocks, from which the level's usable size is then worked
  // out. Arm 0's extent stands for all arms of the span.
  uint32_t Usable(int span) const {
    const uint32_t raw = SaturateBlocks(uint64_t(ArmCount(d)) * d.arms[0].extents[span].size);
    return LogicalFromPhysicalSize(raw, uint32_t(ArmCount(d)), Raid());
  }
};

} // namespace

// The first logical drive of the working model that the write creates.
static int FirstNewDrive(ConfigEngine &engine) {
  // Decides where validation starts, so its cases have to follow the branches of ApplyOperation.
  // An edit with 2 existing drives and 3 in the working model gives 2; an add starts after the
  // saved drives; the modes that rebuild everything give 0, as does an edit with no existing
  // drive. The result does not exceed the clamped drive count.
  const WizardState &wizard = engine.Wizard();
  const int mode = wizard.wizard_mode;
  const int count = std::min<int>(engine.WorkingModel().logical_drive_count, kMaxModelLogicalDrives);
  if (mode == kWizardEdit && wizard.ExistingLogicalDriveCount > 0) return std::min(wizard.ExistingLogicalDriveCount, count);
  if (mode == kWizardAdd || mode == kWizardAssistedAdd || mode == kWizardAutoAdd)
    return std::min<int>(engine.SavedModel().logical_drive_count, count);
  return 0;
}

// Wraps the write in three steps for WriteOverSnapshot: take checks the plan and gathers what a
// restore needs, apply sends the new configuration, and write_back puts the old one back. The
// steps share this method's locals by reference, so they are valid just for the duration of this
// call.
int CServerConnection::ApplyConfigurationOperation(ConfigEngine &engine) {
  const ConfigModel &w = engine.WorkingModel();
  // A copy, unlike the working model above, so the write-back has the old configuration whatever
  // happens to the engine's models during the write.
  const ConfigModel saved = engine.SavedModel();
  auto codes = std::make_unique<LogicalDriveTable>();
  std::vector<HotSpareEntry> spares;
  common::SnapshotSteps steps;
  steps.take = [&] {
    // Every new drive can be written: spans, arms, drives of the
    // controller, sizes a record carries.
    const int targets = engine.Limits().targets_per_channel;
    // This check sends nothing, so a plan that cannot be written comes back as -2 before the first
    // request.
    for (int d = FirstNewDrive(engine); d < std::min<int>(w.logical_drive_count, kMaxModelLogicalDrives); ++d) {
      const ConfigLogicalDrive &drive = w.logical_drives[d];
      if (SpanCount(drive) == 0 || ArmCount(drive) == 0 || drive.number >= kMaxLogicalDrives) return -2;
      for (int a = 0; a < ArmCount(drive); ++a)
        for (int e = 0; e < SpanCount(drive); ++e) {
          const ModelExtent &x = drive.arms[a].extents[e];
          // The product is taken in 64 bits: 8 arms of 0x20000000 blocks make 0x100000000, which
          // would be 0 in 32 bits and pass.
          if (x.size == 0 || x.target >= targets || uint64_t(ArmCount(drive)) * x.size > kMaxBlocks) return -2;
        }
    }
    // The configuration as read, with the codes only the controller has.
    for (int d = 0; d < std::min<int>(saved.logical_drive_count, kMaxModelLogicalDrives); ++d) {
      // The reply lands in m_Buffer and has to be parsed before the next drive is asked for. The
      // result is stored under the model index d, which is how CreateNewConfiguration looks it up
      // again.
      if (const int status = GetDevConfInfo(saved.logical_drives[d].number)) return status;
      const std::optional<stream::Record> record =
          stream::ReadRecord(std::span<const uint8_t>(m_Buffer).subspan(proto::kNcmdData), 0);
      if (!record) return -2;
      (*codes)[d] = engine.LogicalDriveEntries()[d];
      (*codes)[d].stripe_size_kb = CServerConnection::DecodeSizeCode(record->stripe_code);
      (*codes)[d].cache_line_kb = CServerConnection::DecodeSizeCode(record->cache_line_code);
    }
    // Copied out because the add modes set m_HotSpareCount to 0 once they have deleted the spares.
    spares.assign(m_HotSpares.begin(), m_HotSpares.begin() + std::min<size_t>(m_HotSpareCount, kMaxHotSpares));
    return 0;
  };
  // ApplyOperation sets changed once a deletion or a clearing has succeeded. A refusal before that
  // leaves it as it was.
  steps.apply = [&](bool &changed) { return ApplyOperation(engine, changed); };
  steps.write_back = [&] {
    // Each try starts again from a cleared controller.
    int status = 0;
    for (int attempt = 1; attempt <= kWriteBackTries; ++attempt) {
      // Zeroed before each try, so that a busy status left by an earlier command cannot cause a
      // repeat.
      m_FirmwareStatus = 0;
      status = WriteBackConfiguration(engine, saved, *codes, spares);
      // Any failure other than busy ends the loop at once. The last try ends it before the wait,
      // so three tries sleep at most twice, 2000 ms together.
      if (status == 0 || (m_FirmwareStatus & 0x7FFF) != kBusyStatus || attempt == kWriteBackTries) break;
      Context().clock->SleepMs(kWriteBackRetryMs);
    }
    return status;
  };
  // One box for the whole write: the refusal that ended it, not one per
  // try, and no try waits on the user.
  holding_firmware_boxes_ = true;
  held_firmware_status_ = 0;
  const common::SnapshotWrite written = common::WriteOverSnapshot(steps);
  holding_firmware_boxes_ = false;
  // The box needs both a failed write and a held status. A write that ends in -2 with no firmware
  // refusal shows none here.
  if (written.status != 0 && held_firmware_status_) ShowFirmwareRefusal(held_firmware_status_);
  held_firmware_status_ = 0;
  engine.NoteWriteRestore(written.restore);
  return written.status;
}

int CServerConnection::WriteBackConfiguration(ConfigEngine &engine, const ConfigModel &saved,
                                              const LogicalDriveTable &codes,
                                              const std::vector<HotSpareEntry> &spares) {
  // If clearing fails, nothing has been altered yet, neither the flags nor the engine's drive
  // entries.
  if (const int status = ClearConf()) return status;
  adding_mode_ = false;
  // With 0 here the first stream sent creates the configuration and sets the group id; the sender
  // then switches to adding.
  m_AddingToConfig = 0;
  m_LdSent.fill(0);
  // The records carry the codes the drives were read with.
  const LogicalDriveTable planned = engine.LogicalDriveEntries();
  // CreateNewConfiguration takes stripe and cache line sizes from the engine's entries, not from a
  // parameter, so the old ones are swapped in for the call. The planned entries go back before any
  // return, since the engine must keep the user's plan after a restore.
  engine.LogicalDriveEntries() = codes;
  int status = saved.logical_drive_count ? CreateNewConfiguration(engine, saved, 0) : 0;
  engine.LogicalDriveEntries() = planned;
  if (status != 0 || spares.empty()) return status;
  stream::Writer out;
  uint16_t next_id = kFirstInventedDevice;
  // The spares go last, so they can join the group the logical drives made. With no logical drive
  // saved, m_AddingToConfig is still 0 and the spares' records create the configuration
  // themselves.
  for (const HotSpareEntry &spare : spares)
    out.Device(stream::kHotSpareState, next_id--, spare.size, CurrentController(), spare.channel, spare.target, 0);
  return m_AddingToConfig ? AddNewConf(m_ConfigGroupId, out.Bytes()) : CreateNewConf(out.Bytes());
}

// Takes one of three routes: an edit changes the configuration in place, an add puts drives beside
// the existing ones, and the other modes clear the controller and build anew. m_LdSent tracks
// which drives of the working model have been sent. After each route the listed hot spares are
// declared. The result is 0, a command's failure or -2 for a drive that could not be sent.
int CServerConnection::ApplyOperation(ConfigEngine &engine, bool &changed) {
  ConfigModel &w = engine.WorkingModel();
  const ConfigModel &r = engine.SavedModel();
  WizardState &wizard = engine.Wizard();
  const int mode = wizard.wizard_mode;
  const uint8_t controller = CurrentController();
  int result = 0;
  // CreateNewConfiguration passes over a drive without spans or arms, or whose first member has no
  // id, and still returns 0. This test is what turns such an omission into a failure.
  auto AllSent = [&](int from) {
    for (int d = std::max(from, 0); d < w.logical_drive_count && d < kMaxModelLogicalDrives; ++d)
      if (!m_LdSent[d]) return false;
    return true;
  };
  if (mode == kWizardEdit && wizard.ExistingLogicalDriveCount > 0) {
    // adding_mode_ makes CreateNewConfiguration choose a group per drive and declare devices just
    // on request; m_AddingToConfig makes the sender add rather than create.
    adding_mode_ = true;
    m_AddingToConfig = 1;
    m_LdSent.fill(0);
    // The kept drives must stand first in the working model: indexes below kept are treated as
    // existing, the rest as new.
    const int kept = std::min(wizard.ExistingLogicalDriveCount, int(w.logical_drive_count));
    const bool deletions = !wizard.DeletedLogicalDrives.empty();
    if (deletions) {
      // kept_drives comes from the working model, the other two from the saved one. A drive can be
      // in more than one set, as logical drives may share disks.
      std::set<Drive> kept_drives, deleted_drives, other_drives;
      for (int d = 0; d < kept; ++d)
        for (const Drive &drive : DrivesOf(w.logical_drives[d])) kept_drives.insert(drive);
      auto deleted = [&](uint8_t number) {
        // The low 16 bits of a list entry are the drive number, so an entry of 0x10002 matches
        // drive 2.
        return std::any_of(wizard.DeletedLogicalDrives.begin(), wizard.DeletedLogicalDrives.end(),
                           [number](uint32_t n) { return (n & 0xFFFF) == number; });
      };
      for (int d = 0; d < r.logical_drive_count && d < kMaxModelLogicalDrives; ++d)
        for (const Drive &drive : DrivesOf(r.logical_drives[d]))
          (deleted(r.logical_drives[d].number) ? deleted_drives : other_drives).insert(drive);
      // A disk of a deleted logical drive is freed unless a kept logical drive still uses it.
      std::vector<Drive> freed;
      for (const Drive &drive : deleted_drives)
        if (!kept_drives.count(drive)) freed.push_back(drive);
      // The lowest disk of the logical drives that stay names the group for new device records.
      // When none stay, the id is left as it was.
      if (!other_drives.empty())
        m_ConfigGroupId = TranslatePhysDevToRaidDev(other_drives.begin()->channel, other_drives.begin()->target);
      // A new drive on a freed disk needs that disk declared again, because its record is deleted
      // below. m_ConfigChanged asks CreateNewConfiguration for that.
      for (int d = kept; d < w.logical_drive_count && d < kMaxModelLogicalDrives; ++d)
        for (const Drive &drive : DrivesOf(w.logical_drives[d]))
          if (std::find(freed.begin(), freed.end(), drive) != freed.end()) m_ConfigChanged = 1;
      for (uint32_t number : wizard.DeletedLogicalDrives) {
        if ((result = DeleteRaidDev(uint16_t(number & 0xFFFF))) != 0) return result;
        changed = true;
      }
      // Logical drives go first, then their freed disks. The id is looked up after the disk has
      // become a spare, and that id is deleted; a disk with no id needs no deletion.
      for (const Drive &drive : freed) {
        if ((result = MakePhysDevHotspare(controller, drive.channel, drive.target)) != 0) return result;
        const uint16_t id = TranslatePhysDevToRaidDev(drive.channel, drive.target);
        if (id != stream::kUnknownDevice && (result = DeleteRaidDev(id)) != 0) return result;
      }
    }
    if (wizard.WriteCacheChanged) {
      m_QuietFirmwareError = 1;
      for (int d = 0; d < kept; ++d) {
        const ConfigLogicalDrive &drive = w.logical_drives[d];
        if (GetLogDevParameter(controller, drive.number) != 0) continue;
        // A reference into the reply buffer: the policy is changed in place, so the other
        // parameters stay as just read when they are set again. A drive whose parameters cannot be
        // read is passed over, while a failed set ends the write.
        uint8_t &cache = m_Buffer[proto::kNcmdData + stream::kParamWritePolicyByte];
        cache = stream::WithWritePolicy(cache, (drive.raid & kWriteBackBit) != 0);
        if ((result = SetLogDevParameter(controller, drive.number)) != 0) return result;
      }
      // Cleared after the whole loop, so a failed set leaves the change marked as pending.
      wizard.WriteCacheChanged = 0;
    }
    for (uint16_t id : wizard.RemovedSpares) {
      if ((result = DeleteRaidDev(id)) != 0) return result;
      changed = true;
    }
    // Both lists are emptied once all their deletions have succeeded; an earlier return keeps
    // them. The deletions flag was taken before, so the choice of group below is not affected.
    wizard.RemovedSpares.clear();
    wizard.DeletedLogicalDrives.clear();
    // A new drive on drives the controller does not know (a new array of
    // unused drives, or of a spare just removed) needs their device records
    // first; without them its records could name no member.
    if (!deletions) m_ConfigGroupId = FirstKeptDriveId(w, kept);
    for (int d = kept; d < w.logical_drive_count && d < kMaxModelLogicalDrives && !m_ConfigChanged; ++d)
      for (const Drive &drive : DrivesOf(w.logical_drives[d]))
        if (TranslatePhysDevToRaidDev(drive.channel, drive.target) == stream::kUnknownDevice) m_ConfigChanged = 1;
    // One call covers d and the drives after it. With drives 2 and 3 new, the call for 2 can send
    // both, and m_LdSent then keeps 3 from being sent twice.
    for (int d = kept; d < w.logical_drive_count && d < kMaxModelLogicalDrives; ++d)
      if (!m_LdSent[d] && (result = CreateNewConfiguration(engine, w, d)) != 0) return result;
    if (!AllSent(kept)) return -2;
  } else if (mode == kWizardAdd || mode == kWizardAssistedAdd || mode == kWizardAutoAdd) {
    // This pairing differs from the edit's: with adding_mode_ off, devices are declared without
    // being asked for and the group id is left alone, while m_AddingToConfig still makes the
    // sender add to what exists.
    adding_mode_ = false;
    m_AddingToConfig = 1;
    // The hot spares make room for the new drives. Those no new drive took
    // are declared again: all of them when the write fails; after it, those
    // the user did not remove and the pages' list does not declare (a spare
    // the pages never showed, made by another client, stays a spare).
    std::vector<HotSpareEntry> dropped;
    const int targets = engine.Limits().targets_per_channel;
    // written tells the two cases apart: false after a failure, true after success. Spares that
    // are in the pages' list are left to AddHotSparesFromList at the end, which declares them
    // itself.
    auto redeclare = [&](bool written) {
      std::set<Drive> used;
      for (int d = 0; d < w.logical_drive_count && d < kMaxModelLogicalDrives; ++d)
        for (const Drive &drive : DrivesOf(w.logical_drives[d])) used.insert(drive);
      const SpareList &listed = engine.Spares();
      for (const HotSpareEntry &spare : dropped) {
        if (used.count(Drive{spare.channel, spare.target}) || !targets) continue;
        // The slot number counts targets across channels: channel 1, target 3 with 16 targets per
        // channel is 19. With 0 targets no such number exists, hence the test above.
        const uint16_t device = uint16_t(spare.channel * targets + spare.target);
        const bool removed = std::find(wizard.RemovedSpares.begin(), wizard.RemovedSpares.end(), spare.device_id) !=
                             wizard.RemovedSpares.end();
        const bool in_list =
            std::find(listed.devices.begin(), listed.devices.begin() + std::min<int>(listed.count, kMaxSpares),
                      device) != listed.devices.begin() + std::min<int>(listed.count, kMaxSpares);
        if (!written || (!removed && !in_list)) MakeHotspareNew(device, spare.size);
      }
    };
    // Puts the dropped spares back and still returns the failure that came first.
    auto fail = [&](int failure) {
      redeclare(false);
      return failure;
    };
    for (size_t i = 0; i < m_HotSpareCount && i < kMaxHotSpares; ++i) {
      if ((result = DeleteRaidDev(m_HotSpares[i].device_id)) != 0) return fail(result);
      changed = true;
      // Noted after its deletion succeeded, so a failure at the third spare declares the first two
      // again and leaves the third alone.
      dropped.push_back(m_HotSpares[i]);
    }
    m_HotSpareCount = 0;
    // The group is named by a logical drive's number here, not by a device id; 0 when there was no
    // logical drive.
    m_ConfigGroupId = r.logical_drive_count > 0 ? w.logical_drives[0].number : 0;
    m_LdSent.fill(0);
    // The saved drives count as sent, so the loop below reaches just the new ones. This relies on
    // the add modes keeping the saved drives at the front of the working model.
    for (int d = 0; d < r.logical_drive_count && d < kMaxModelLogicalDrives; ++d) m_LdSent[d] = 1;
    for (int d = 0; d < w.logical_drive_count && d < kMaxModelLogicalDrives; ++d) {
      if (m_LdSent[d]) continue;
      // A drive on the array of an earlier one goes into that array's
      // group, which the earlier drive's number names.
      const Drive first = DriveOf(w.logical_drives[d].arms[0].extents[0]);
      // Compares the new drive's first disk with the disks of arm 0 of each earlier drive, and the
      // earliest match wins. If drives 0 and 1 both lie on that disk, the group is that of drive
      // 0.
      int sharing = -1;
      for (int e = 0; e < d && sharing < 0; ++e) {
        const ModelArm &arm = w.logical_drives[e].arms[0];
        for (int k = 0; k < arm.extent_count && k < kMaxExtents; ++k)
          if (DriveOf(arm.extents[k]) == first) sharing = e;
      }
      result = sharing >= 0 ? AddLogicalDriveToGroup(engine, w, w.logical_drives[sharing].number, d)
                            : CreateNewConfiguration(engine, w, d);
      if (result != 0) return fail(result);
    }
    if (!AllSent(r.logical_drive_count)) return fail(-2);
    redeclare(true);
  } else if (mode == kWizardNew || mode == kWizardOpenConfiguration || mode == kWizardAssistedNew ||
             mode == kWizardAutoNew || mode == kWizardEdit) {
    adding_mode_ = false;
    m_AddingToConfig = 0;
    // From here on the old configuration is gone, so changed is set at once, before any record is
    // sent.
    if ((result = ClearConf()) != 0) return result;
    changed = true;
    m_LdSent.fill(0);
    for (int d = 0; d < w.logical_drive_count && d < kMaxModelLogicalDrives; ++d)
      if (!m_LdSent[d] && (result = CreateNewConfiguration(engine, w, d)) != 0) return result;
    // A drive the records could not name is a failure, not a skipped drive.
    if (!AllSent(0)) return -2;
  }
  // Reached by the three routes alike, once their logical drives are in place, so the spares can
  // join an existing group.
  if (engine.Spares().count != 0) return AddHotSparesFromList(engine, w);
  return 0;
}

// Works in two passes over the drives from first on. The first declares the physical drives in one
// stream; the second looks up the ids they were given and sends one stream per logical drive. The
// order is needed because member records name disks by id. Drives already marked in m_LdSent are
// left out of the second pass.
int CServerConnection::CreateNewConfiguration(ConfigEngine &engine, const ConfigModel &m, int first) {
  const uint8_t controller = CurrentController();
  const int count = std::min<int>(m.logical_drive_count, kMaxModelLogicalDrives);
  const int targets = engine.Limits().targets_per_channel;
  ConfigStreamSender sender(*this);
  uint16_t next_id = kFirstInventedDevice;

  // A place outside the model's device table gives size 0 rather than a read beyond it.
  auto size_of = [&](Drive drive) {
    const size_t index = size_t(drive.channel) * targets + drive.target;
    return index < m.devices.size() ? m.devices[index].size : 0u;
  };

  // Drives this call declares join m_ConfigGroupId's group.
  std::vector<Drive> declared;
  if (!adding_mode_ || m_ConfigChanged) {
    // The request holds for one call: cleared here, so later calls in adding mode do not declare
    // the same disks again.
    m_ConfigChanged = 0;
    bool declared_in_d = false;
    // Records a disk once per call, however many extents or logical drives name it, and passes on
    // a failure if the stream had to be sent to make room.
    auto declare = [&](Drive drive) {
      if (std::find(declared.begin(), declared.end(), drive) != declared.end()) return 0;
      declared.push_back(drive);
      return sender.Device(controller, drive, next_id--, kNewState, size_of(drive));
    };
    std::set<Drive> before;
    for (int d = 0; d < first; ++d)
      for (const Drive &drive : DrivesOf(m.logical_drives[d])) before.insert(drive);
    for (int d = first; d < count; ++d) {
      const ConfigLogicalDrive &drive = m.logical_drives[d];
      const ModelArm &arm0 = drive.arms[0];
      const int spans = SpanCount(drive), arms = ArmCount(drive);
      if (spans == 0 || arms == 0) continue;
      int start = 0;
      bool shared = false;
      if (adding_mode_) {
        // start ends up behind the last span that lies on a disk of an earlier drive, while shared
        // tells whether the final span does. For spans on an old, an old and a new disk, start is
        // 2 and shared false, so just the third span is declared.
        for (int e = 0; e < spans; ++e) {
          const bool matched = before.count(DriveOf(arm0.extents[e])) != 0;
          if (matched) start = e + 1;
          shared = matched;
        }
      }
      // Once this call has declared something, the first disk alone decides shared, replacing what
      // the loop above found.
      if (!declared.empty())
        shared = std::find(declared.begin(), declared.end(), DriveOf(arm0.extents[0])) != declared.end();
      int from = start;
      if (shared) {
        const bool leading = StreamHasDevice(sender.Out().Bytes(), declared.size(), arm0.extents[0].channel,
                                             arm0.extents[0].target);
        // Handles a drive that begins on a disk just declared and continues on others. If drive 0
        // declared disk A and drive 1 spans A and B, A is in the stream and B is not, so declaring
        // starts at span 1. Otherwise the drive adds no device records.
        if (m_LdSent[d] || spans < 2 || !leading ||
            StreamHasDevice(sender.Out().Bytes(), declared.size(), arm0.extents[1].channel, arm0.extents[1].target))
          continue;
        from = 1;
      } else {
        declared_in_d = true;
      }
      for (int s = from; s < spans; ++s)
        for (int a = 0; a < arms; ++a)
          if (int r = declare(DriveOf(drive.arms[a].extents[s]))) return r;
    }
    // An empty stream creates nothing: it is not sent.
    if (!sender.Empty() && (!m_AddingToConfig || declared_in_d))
      if (int r = sender.Send()) return r;
  }

  // Kept because the loop overwrites m_ConfigGroupId for each drive in adding mode, and a later
  // drive on newly declared disks needs this value again.
  const uint16_t declared_group = m_ConfigGroupId;
  for (int d = first; d < count; ++d) {
    if (m_LdSent[d]) continue;
    const ConfigLogicalDrive &drive = m.logical_drives[d];
    const int spans = SpanCount(drive), arms = ArmCount(drive);
    if (spans == 0 || arms == 0) continue;
    const uint16_t first_member =
        TranslatePhysDevToRaidDev(drive.arms[0].extents[0].channel, drive.arms[0].extents[0].target);
    // The skipped drive stays unmarked in m_LdSent, by which ApplyOperation notices it.
    if (first_member == stream::kUnknownDevice) continue;
    // Added to a configuration, a drive goes into the group of the array
    // that holds its space: on an array the controller holds, the group its
    // first member belongs to; on one just declared, the group its disks
    // joined.
    if (adding_mode_) {
      const bool new_array =
          std::find(declared.begin(), declared.end(), DriveOf(drive.arms[0].extents[0])) != declared.end();
      m_ConfigGroupId = new_array ? declared_group : first_member;
    }
    const DriveRecords rec{drive, engine.LogicalDriveEntries()[d]};
    stream::Writer &out = sender.Out();
    // Each logical drive goes out in a stream of its own, so nothing of the previous one may
    // remain.
    out.Clear();
    // Adds one member per arm, in arm order, right behind the head just written, whose member
    // count is the number of arms.
    auto members_of_span = [&](int s) {
      for (int a = 0; a < arms; ++a) {
        const ModelExtent &e = drive.arms[a].extents[s];
        out.AddMember(kNewState, TranslatePhysDevToRaidDev(e.channel, e.target), e.start);
      }
    };
    if (spans == 1) {
      const ModelExtent &e0 = drive.arms[0].extents[0];
      out.Head(rec.Raid(), kNewState, drive.number, rec.Usable(0), uint8_t(arms), rec.Stripe(), rec.CacheLine(),
               rec.Flags(), e0.size);
      members_of_span(0);
    } else {
      uint16_t array_id = kFirstInventedArray;
      uint64_t total = 0;
      // Each span becomes an array of its own. Its head carries the raw size, so 3 arms of 1000
      // blocks give 3000, while total sums the usable sizes for the record on top.
      for (int s = 0; s < spans; ++s) {
        const ModelExtent &es = drive.arms[0].extents[s];
        out.Head(rec.Raid(), kNewState, uint16_t(array_id - s), SaturateBlocks(uint64_t(arms) * es.size),
                 uint8_t(arms), rec.Stripe(), rec.CacheLine(), rec.Flags(), es.size);
        members_of_span(s);
        total += rec.Usable(s);
      }
      out.Head(stream::kSpannedRaid, kNewState, drive.number, SaturateBlocks(total), uint8_t(spans), rec.Stripe(),
               rec.CacheLine(), rec.Flags(), 0);
      // Repeats the ids of the array heads in the same order: for two spans, the last array id and
      // the one below it.
      for (int s = 0; s < spans; ++s) out.AddMember(kNewState, uint16_t(array_id - s), 0);
    }
    m_LdSent[d] = 1;
    if (int r = AddNewConf(m_ConfigGroupId, out.Bytes())) return r;
    out.Clear();
  }
  return 0;
}

// Builds everything for one drive in a single stream: device records for unknown disks, one array
// per span and the record over them. Nothing is sent before the last line, so a return of -2
// leaves the group unchanged.
int CServerConnection::AddLogicalDriveToGroup(ConfigEngine &engine, const ConfigModel &m, uint16_t group_id,
                                              int d) {
  if (d < 0 || d >= kMaxModelLogicalDrives) return -2;
  const uint8_t controller = CurrentController();
  const ConfigLogicalDrive &drive = m.logical_drives[d];
  const int spans = SpanCount(drive), arms = ArmCount(drive);
  if (spans == 0 || arms == 0) return -2;
  const DriveRecords rec{drive, engine.LogicalDriveEntries()[d]};
  const int targets = engine.Limits().targets_per_channel;
  stream::Writer out;
  if (spans == 1) {
    out.Head(rec.Raid(), kNewState, uint16_t(d), rec.Usable(0), uint8_t(arms), rec.Stripe(), rec.CacheLine(),
             rec.Flags(), drive.arms[0].extents[0].size);
    if (GetDevConfInfo(group_id) != 0) return -2;
    for (int a = 0; a < arms; ++a) {
      const ModelExtent &e = drive.arms[a].extents[0];
      out.AddMember(kNewState, TranslatePhysDevToRaidDev(e.channel, e.target), e.start);
    }
  } else {
    // Drives of the later spans that the controller does not know yet.
    uint16_t next_id = kFirstInventedDevice;
    // Span 0 is left out: the caller chose this group because the drive's first disk already
    // belongs to an earlier logical drive.
    for (int s = 1; s < spans; ++s)
      for (int a = 0; a < arms; ++a) {
        const ModelExtent &e = drive.arms[a].extents[s];
        if (TranslatePhysDevToRaidDev(e.channel, e.target) != stream::kUnknownDevice) continue;
        // A disk that appears in two spans is found in the stream the second time and is not
        // declared twice.
        if (FindPhysDevIdInStream(out.Bytes(), e.channel, e.target) != stream::kUnknownDevice) continue;
        const size_t index = size_t(e.channel) * targets + e.target;
        out.Device(kNewState, next_id--, index < m.devices.size() ? m.devices[index].size : 0, controller, e.channel,
                   e.target, 0);
      }
    const uint16_t array_id = kFirstInventedArray;
    for (int s = 0; s < spans; ++s) {
      const ModelExtent &es = drive.arms[0].extents[s];
      // Collected before the head is written, so a disk without an id ends the call before its
      // array is begun.
      std::vector<stream::Member> members;
      for (int a = 0; a < arms; ++a) {
        const ModelExtent &e = drive.arms[a].extents[s];
        uint16_t id = TranslatePhysDevToRaidDev(e.channel, e.target);
        // A disk declared a moment ago is unknown to the controller until the stream is sent, so
        // its invented id is taken from the stream itself.
        if (id == stream::kUnknownDevice) id = FindPhysDevIdInStream(out.Bytes(), e.channel, e.target);
        if (id == stream::kUnknownDevice) return -2;
        members.push_back(stream::Member{kNewState, id, e.start});
      }
      out.Head(rec.Raid(), kNewState, uint16_t(array_id - s), SaturateBlocks(uint64_t(arms) * es.size),
               uint8_t(arms), rec.Stripe(), rec.CacheLine(), rec.Flags(), es.size);
      for (const stream::Member &member : members) out.AddMember(member.state, member.id, member.start);
    }
    const uint32_t last = rec.Usable(spans - 1);
    out.Head(stream::kSpannedRaid, kNewState, uint16_t(d), SaturateBlocks(uint64_t(spans) * last), uint8_t(spans),
             rec.Stripe(), rec.CacheLine(), rec.Flags(), last);
    for (int s = 0; s < spans; ++s) out.AddMember(kNewState, uint16_t(array_id - s), 0);
  }
  m_LdSent[d] = 1;
  return AddNewConf(group_id, out.Bytes());
}

// Declares the listed spares the controller does not hold yet, in one stream.
int CServerConnection::AddHotSparesFromList(ConfigEngine &engine, const ConfigModel &m) {
  const uint8_t controller = CurrentController();
  const int targets = engine.Limits().targets_per_channel;
  // The slot numbers below are divided by this.
  if (targets == 0) return -2;
  const SpareList &spares = engine.Spares();
  stream::Writer out;
  uint16_t next_id = kFirstInventedDevice;
  for (int i = 0; i < spares.count && i < kMaxSpares; ++i) {
    const uint16_t device = spares.devices[i];
    // Turns a slot number back into its place: 19 with 16 targets per channel is channel 1, target
    // 3.
    const uint8_t channel = uint8_t(device / targets), target = uint8_t(device % targets);
    // A disk that has an id is already declared, as a spare or as a member of a logical drive, and
    // a second record for it is avoided.
    if (TranslatePhysDevToRaidDev(channel, target) != stream::kUnknownDevice) continue;
    const uint32_t size = device < kMaxDevices ? engine.Devices().records[device].size : 0;
    out.Device(stream::kHotSpareState, next_id--, size, controller, channel, target, 0);
  }
  // When the controller already knows all listed spares there is nothing to send, and that counts
  // as success.
  if (out.size() == 0) return 0;
  // A model without logical drives has no group to join, so the spares' stream creates the
  // configuration.
  return m.logical_drive_count ? AddNewConf(m_ConfigGroupId, out.Bytes()) : CreateNewConf(out.Bytes());
}

// Declares a single spare from its slot number, which must be counted with the same targets per
// channel as m_TargetsPerChannel.
int CServerConnection::MakeHotspareNew(uint16_t device, uint32_t size) {
  if (m_TargetsPerChannel == 0) return -2;
  stream::Writer out;
  out.Device(stream::kHotSpareState, kFirstInventedDevice, size, CurrentController(),
             uint8_t(device / m_TargetsPerChannel), uint8_t(device % m_TargetsPerChannel), 0);
  // With no group on the controller there is nothing to add to, so this one record creates the
  // configuration.
  if (m_GroupCount == 0) return CreateNewConf(out.Bytes());
  m_ConfigGroupId = (m_ControllerLogicalDriveCount == 0 && m_HotSpareCount != 0) ? m_HotSpares[0].device_id : 0;
  return AddNewConf(m_ConfigGroupId, out.Bytes());
}

} // namespace san
