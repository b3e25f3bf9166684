// The ".kcf" applier: every working configuration group written through
// the engine, then the devices' transfer values and the controller
// parameters (new interface) or the old parameter block and its commands.
// On the new interface the groups go over a cleared controller: what it
// held is read first and written back when a group is refused.
#include <algorithm>
#include <vector>

#include "clients/common/engine/config_snapshot.h"
#include "clients/common/engine/drive_extents.h"

#include "clients/host/files/kcf_file.h"
#include "clients/host/link/client_context.h"
#include "clients/host/link/held_groups.h"
#include "clients/host/link/server_connection.h"
#include "clients/platform/interaction.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace host {

namespace {

using proto::get_u32le;
using proto::put_u16le;
using proto::put_u32le;

// Sends a configuration the reader has built to the controller. On both interfaces the working
// groups go through the engine one at a time, each with its spares added to the engine's model
// just before the write, and the parameters follow once the groups are in. The new interface does
// this under the controller lock, after testing the extents and clearing; the old one takes no
// lock and clears nothing. The connection's m_Buffer is shared by the parameter requests and
// replies, so the order of filling and sending matters.
constexpr uint32_t kNewHotSpare = 33, kOldHotSpare = 16, kDedicatedSpare = 97;
constexpr uint8_t kOpCapabilities = 28;
constexpr uint8_t kOpBackgroundInit = 43;
constexpr uint8_t kBackgroundInitSet = 35;
constexpr uint8_t kOpCluster = 104;
constexpr int kUnlockFailed = -2;
constexpr int kRefusedFile = -2; // extents the drives cannot hold: nothing sent

// Every member extent of the logical drives the read built lies inside its
// drive of the controller view's device table and shares no block with
// another on that drive.
bool FileFitsTheDrives(const KcfSurroundings &s) {
  const CServerConnection &c = *s.editor.connection;
  const ControllerViewTables &view = *s.editor.view;
  std::vector<common::DriveExtent> extents;
  // Drives sit at their file number, so the numbers can have gaps: the whole table is walked, and
  // a span count of 0 marks an unused slot.
  for (size_t n = 0; n < kMaxLogicalDrives; ++n) {
    const LogicalDriveRecord &d = c.m_LogicalDrives[n];
    if (d.span_count == 0) continue;
    for (size_t m = 0; m < d.member_count && m < kMaxDriveMembers; ++m)
      extents.push_back({d.members[m].channel, d.members[m].target, d.members[m].start, d.members[m].size});
  }
  const int targets = view.limits.targets_per_channel;
  return common::ExtentsFitDrives(extents, [&](uint8_t channel, uint8_t target) -> std::optional<uint64_t> {
    // The target is tested before the slot is computed because the index would run over into the
    // next channel: with 16 targets per channel, channel 0 target 17 gives slot 17, which is
    // channel 1 target 1.
    if (channel >= view.limits.channel_count || target >= targets) return std::nullopt;
    const size_t slot = size_t(channel) * size_t(targets) + target;
    if (slot >= view.devices.size() || !view.devices[slot].present) return std::nullopt;
    return view.devices[slot].size;
  });
}

class Applier {
public:
  // The current controller is loaded once, so the old parameter requests all go to the same
  // controller even if the selection changes during the run.
  Applier(const KcfSurroundings &s, const KcfTables &t)
      : s_(s), t_(t), c_(*s.editor.connection), e_(*s.editor.engine), new_(c_.m_ConfigKind == kConfigNew),
        shared_(s.editor.view->shared_mode != 0), controller_(s.editor.app->m_CurrentController.load()) {}

  int Run() {
    if (!new_) {
      // The old path holds no copy to write back, so a failed group just ends it before a
      // parameter is sent.
      if (const int written = WriteGroups(); written != 0) {
        Box(kKcfApplyFailed);
        return written;
      }
      return WriteOldParameters();
    }
    if (!c_.LockController(1)) return -1;
    bool refused_group = false;
    HeldGroupsWrite write(c_, s_.editor.app->m_Clock);
    const common::SnapshotWrite written = write.Run(
        [&] { return FileFitsTheDrives(s_) ? 0 : kRefusedFile; },
        [&](bool &changed) {
          if (const int cleared = write.ClearAll(changed); cleared != 0) return cleared;
          const int groups = WriteGroups();
          // Tells a refused group from a failed clear, since both come back as a plain status.
          refused_group = groups != 0;
          return groups;
        });
    if (written.status != 0) {
      c_.UnlockController(1);
      // With no group refused and the controller untouched there is no box, and the caller learns
      // of the stop from the status alone.
      if (refused_group || written.restore != common::SnapshotRestore::kUntouched)
        Box(common::WithRestoreNotice(kKcfApplyFailed, written.restore));
      return written.status;
    }
    // The lock is still held here; WriteNewParameters gives it back through Unlock on each way
    // out.
    return WriteNewParameters();
  }

private:
  // The first failure outranks a failed unlock: kUnlockFailed comes back just when the work itself
  // gave 0.
  int Unlock(int result) {
    const int unlocked = c_.UnlockController(1);
    if (result != 0) return result;
    return unlocked ? 0 : kUnlockFailed;
  }

  // Each working group through the engine: 0 or the first failure.
  int WriteGroups() {
    for (int i = 0; i < s_.working->GetConfigCount(); ++i) {
      CControllerConfig &group = *s_.working->GetConfigAt(i);
      group.MakeCurrent();
      // The engine's one working model is refilled for each group, so the spares must be added
      // after this call and before the write.
      c_.FillConfigModelEx(e_.working_model, uint16_t(group.group));
      AddSpares(group.group);
      if (const int written = e_.WriteConfiguration(0); written != 0) return written;
    }
    return 0;
  }

  void Box(const std::string &text) const {
    if (!s_.editor.app->m_Interaction) return;
    plat::BoxRequest box;
    box.text = text;
    box.icon = plat::BoxIcon::Error;
    s_.editor.app->m_Interaction->ShowBox(box);
  }

  bool IsSpare(uint32_t state) const {
    if (new_) return state == kNewHotSpare || (shared_ && state == kDedicatedSpare);
    return state == kOldHotSpare;
  }

  void AddSpares(int group) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < t_.physical_count; ++i) {
      const KcfPhysicalEntry &d = t_.physical[i];
      if (!IsSpare(d.state) || count >= kMaxSpares) continue;
      // The reader's group map decides which group a spare belongs to; spares of other groups wait
      // for their own pass.
      if (c_.m_DeviceGroupMap[CServerConnection::CellOf(uint8_t(d.channel), uint8_t(d.target))] != group) continue;
      const int slot = e_.SlotOf(int(d.channel), int(d.target));
      if (slot < 0) continue;
      ++count;
      // Element 0 of the three spare arrays is kept for the count, so entries start at 1: two
      // spares fill elements 1 and 2, and element 0 becomes 2.
      e_.spares[count] = uint32_t(slot);
      e_.spare_sizes[count] = d.size;
      e_.spare_scope[count] = d.state == kDedicatedSpare ? kSpareDedicated : kSpareGlobal;
      ModelDevice &device = e_.working_model.devices[size_t(slot)];
      device.configured = 1;
      device.kind = 0;
      device.spare = kSpareByteHotSpare;
      device.mark = kMarkHotSpare;
      device.size = d.size;
    }
    e_.spares[0] = e_.spare_sizes[0] = e_.spare_scope[0] = count;
  }

  int WriteNewParameters() {
    for (uint32_t i = 0; i < t_.physical_count; ++i) {
      const KcfPhysicalEntry &d = t_.physical[i];
      uint8_t *data = &c_.m_Buffer[proto::kNcmdData];
      // Clears what an earlier request left in the shared buffer, as the fields below cover just 5
      // of the 16 bytes.
      std::fill_n(data, 16, 0);
      put_u16le(data, uint16_t(d.tag));
      put_u16le(data + 2, uint16_t(d.speed));
      data[4] = uint8_t(d.width);
      if (const int r = c_.SetPhysDevParameter(uint8_t(d.channel), uint8_t(d.target), 0); r != 0) return Unlock(r);
    }
    // Copied after the device loop, which uses the same buffer area and would overwrite the block.
    std::copy(t_.parameters.begin(), t_.parameters.end(), &c_.m_Buffer[proto::kNcmdData]);
    return Unlock(c_.SetControllerParameter());
  }

  static uint8_t SpeedBits(uint32_t mhz) {
    switch (mhz) {
    case 0: return 0;
    case 5: return 2;
    case 8: return 1;
    case 10: return 0x0B;
    case 20: return 3;
    case 40: return 8;
    default: return 0x0B;
    }
  }

  int WriteOldParameters() {
    const std::array<uint8_t, kKcfParameterBlock> &p = t_.parameters;
    const uint32_t f = get_u32le(p.data());
    const uint32_t stripe = c_.m_LogicalDriveCount ? e_.ld_plan[0].stripe_kb : 64;
    const uint32_t cache = CServerConnection::DecodeSizeCode(p[6]);
    // The controller's own block is read first and edited in place, so bytes and bits not set
    // below go back as they were.
    if (const int r = OldBlockStatus(c_, c_.ReadControllerParameterBlock(controller_)); r != 0) return r;
    uint8_t *q = &c_.m_Buffer[proto::kQrcCmdData];
    if (c_.m_FirmwareNumber < 572) {
      q[6] = uint8_t(stripe / 8);
      q[11] = 0;
      q[10] = 0;
    } else {
      // At least 1, because the next lines divide by it. A cache value of 16 with a stripe of 64
      // gives d = 2, then 64 * 2 / 2 = 64 and 16 * 2 / 2 = 16.
      const uint32_t d = std::max<uint32_t>(cache / 8, 1);
      q[6] = uint8_t(d);
      q[11] = uint8_t(stripe * 2 / d);
      q[10] = uint8_t(cache * 2 / d);
    }
    q[8] = p[5];
    q[20] = p[8];
    q[21] = p[9];
    q[22] = p[10];
    q[23] = p[11];
    q[2] = p[7];
    // Option 5 gives 0; others are shifted up one with bit 0 set, so 3 becomes 7. The high four
    // bits of q[9] are kept.
    const uint8_t startup = p[65] == 5 ? 0 : uint8_t(((p[65] * 2) & 0x0E) | 1);
    q[9] = uint8_t((q[9] & 0xF0) | startup);
    q[52] = uint8_t((q[52] & ~3u) | ((f >> 8) & 1) | (((f >> 9) & 1) << 1));
    q[1] = (p[4] & 0x20) ? uint8_t(q[1] | 0x61) : uint8_t(q[1] & ~0x61u);
    q[7] = uint8_t((q[7] & ~1u) | (f & 1));
    for (uint32_t channel = 0; channel < 6; ++channel) {
      const KcfPhysicalEntry *first = nullptr;
      for (uint32_t i = 0; i < t_.physical_count && !first; ++i)
        if (t_.physical[i].channel == channel) first = &t_.physical[i];
      // The first file entry on a channel speaks for the whole channel. A channel without one gets
      // 40 MHz, 16 bits and tags, which makes 8 | 0x80 = 0x88.
      const uint32_t speed = first ? first->speed : 40, width = first ? first->width : 16, tag = first ? first->tag : 32;
      uint8_t bits = SpeedBits(speed);
      if (width == 8) bits |= 4;
      if (tag) bits |= 0x80;
      q[12 + channel] = bits;
      // One byte serves all the channels, so the last channel with an entry decides it.
      if (first) q[18] = uint8_t(tag);
    }
    if (const int r = OldBlockStatus(c_, c_.WriteControllerParameterBlock(controller_)); r != 0) return r;

    std::array<uint8_t, 128> capabilities{};
    if (const int r = c_.SendQrcCmd(kOpCapabilities, controller_, 0, 0, 0, 0, capabilities); r != 0) return r;
    const uint32_t word = get_u32le(&capabilities[124]);
    // The value sent is the inverse of the file's flag: bit 6 set sends 0, clear sends 1.
    if (word & (1u << 3))
      c_.SendQrcCmd(kOpBackgroundInit, controller_, kBackgroundInitSet, (f >> 6) & 1 ? 0 : 1, 0, 0, {});
    if (!(word & 1u)) return 0;
    std::array<uint8_t, 250> cluster{};
    const uint32_t clustering = (f >> 7) & 1;
    put_u32le(&cluster[0], clustering);
    // The same pair goes in three times, at bytes 4 and 8, 12 and 16, 20 and 24.
    for (size_t pair = 0; pair < 3; ++pair) {
      put_u32le(&cluster[4 + pair * 8], p[64]);
      put_u32le(&cluster[8 + pair * 8], clustering);
    }
    return c_.SendQrcCmd(kOpCluster, controller_, 1, 0, 0, 0, cluster);
  }

  const KcfSurroundings &s_;
  const KcfTables &t_;
  CServerConnection &c_;
  ConfigEngine &e_;
  const bool new_;
  const bool shared_;
  const uint8_t controller_;
};

} // namespace

bool KcfFile::FitsTheDrives() const { return FileFitsTheDrives(s_); }

int KcfFile::ApplyConfigurationFile() { return Applier(s_, t_).Run(); }

} // namespace host
