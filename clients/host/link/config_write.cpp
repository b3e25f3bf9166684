// The new-interface configuration writes: the engine's working model and
// the wizard's choices as configuration records (the record stream of
// clients/common/engine/config_stream.h) sent with CREATENEWCONF and ADDNEWCONF,
// deletions with DELETERAIDDEV, the hot spares, and the write-cache step.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "clients/common/engine/config_group_parse.h"
#include "clients/common/engine/config_stream.h"
#include "clients/common/engine/raid_arithmetic.h"
#include "clients/host/link/link_texts.h"
#include "clients/host/link/server_connection.h"
#include "protocol/kivs_passthru.h"

namespace host {

namespace stream = common::stream;

namespace {

constexpr size_t kSendLimit = 7920; // a send never passes it (the buffer holds 7936)
constexpr uint16_t kFirstTempPhysical = 0xFFFF;
constexpr uint16_t kFirstTempIntermediate = 0xBFFF;
constexpr uint8_t kMemberState = 1;
constexpr uint8_t kSpareState = 33;
constexpr uint8_t kDedicatedSpareState = 97;
constexpr uint8_t kRecordState = 1;
constexpr uint32_t kDedicatedSpares = 1u << 5; // capability bit
constexpr uint16_t kDefaultStripeKb = 64;
constexpr uint16_t kDefaultCacheLineKb = 8;
// The logical-device parameters: data byte 7 bits 3-5 hold the write
// policy (2 write-back).
constexpr size_t kWritePolicyByte = proto::kNcmdData + stream::kParamWritePolicyByte;
// GETDEVCONFINFO's data: a 16-byte head, then 8-byte member entries.
constexpr size_t kDevConfData = proto::kNcmdData;

using Address = CServerConnection::DriveAddress;

const ModelRow &Row(const ModelLogicalDrive &d, size_t column, size_t span) { return d.columns[column].rows[span]; }
size_t SpanCount(const ModelLogicalDrive &d) { return std::min<size_t>(d.columns[0].span_count, kModelRows); }
size_t DriveCount(const ModelLogicalDrive &d) { return std::min<size_t>(d.drive_count, kModelColumns); }
bool SameDrive(const ModelRow &a, const ModelRow &b) { return a.channel == b.channel && a.target == b.target; }

// The stripe and cache-line sizes of a logical drive: its plan entry's, or
// the default stripe and an 8 KB cache line.
struct Codes {
  uint8_t stripe = 0, cache_line = 0;
};
Codes CodesOf(const ConfigWriteContext &context, uint8_t number, uint16_t default_stripe) {
  uint16_t stripe = default_stripe ? default_stripe : kDefaultStripeKb, cache_line = kDefaultCacheLineKb;
  for (const LogicalDriveEntry &e : context.plan)
    if (e.number == number && e.raw_size != 0) {
      if (e.stripe_kb) stripe = e.stripe_kb;
      if (e.cache_line_kb) cache_line = e.cache_line_kb;
      break;
    }
  return {common::HighestBitIndex(2u * stripe), common::HighestBitIndex(2u * cache_line)};
}

} // namespace

// Records waiting for a send, and the temporary numbers of one write.
class RecordBatch {
public:
  RecordBatch(CServerConnection &c, const ConfigWriteContext &context) : c_(c), context_(context) {}

  // A physical record of drive (state, size: 0 the slot's usable size);
  // sends first when it would pass the limit. Returns its temporary number,
  // or 0 when a send failed (result() says how).
  uint16_t Physical(uint8_t channel, uint8_t target, uint8_t state, uint32_t size = 0) {
    if (!Room(stream::kHeadSize)) return 0;
    if (size == 0) size = UsableSize(channel, target);
    const uint16_t number = next_physical_--;
    w_.Device(state, number, size, c_.App().m_CurrentController.load(), channel, target, 0);
    temp_[{channel, target}] = number;
    last_ = Address{channel, target};
    any_physical_ = true;
    return number;
  }
  uint16_t NextIntermediate() { return next_intermediate_--; }
  stream::Writer &Writer() { return w_; }
  bool Empty() const { return w_.size() == 0; }
  // The temporary number of a drive built in this write, 0 when none.
  uint16_t TempNumber(uint8_t channel, uint8_t target) const {
    const auto it = temp_.find({channel, target});
    return it == temp_.end() ? 0 : it->second;
  }
  // Sends what is waiting: CREATENEWCONF for the write's first send (the
  // group device then becomes the last physical drive's real number),
  // ADDNEWCONF to the group device after.
  int Send() {
    if (Empty()) return 0;
    int result;
    if (!c_.m_GroupCreated) {
      result = c_.CreateNewConf(w_.Bytes());
      if (result == 0) {
        c_.m_GroupCreated = 1;
        if (any_physical_) c_.m_GroupDevice = c_.TranslatePhysDevToRaidDev(last_.channel, last_.target);
        // Every later record would go to a group that does not exist.
        if (any_physical_ && c_.m_GroupDevice == kNoRaidDevice) result = kWriteRefused;
      }
    } else {
      result = c_.AddNewConf(w_.Bytes(), c_.m_GroupDevice);
    }
    w_.Clear();
    any_physical_ = false;
    return result;
  }
  int SendTo(uint16_t group_device) {
    const int result = c_.AddNewConf(w_.Bytes(), group_device);
    w_.Clear();
    return result;
  }
  // Sends first when bytes more would pass the limit.
  bool Room(size_t bytes) {
    if (w_.size() + bytes <= kSendLimit) return true;
    result_ = Send();
    return result_ == 0;
  }
  int result() const { return result_; }

private:
  uint32_t UsableSize(uint8_t channel, uint8_t target) const {
    const size_t slot = size_t(channel) * context_.targets_per_channel + target;
    return slot < context_.usable_sizes.size() ? context_.usable_sizes[slot] : 0;
  }

  CServerConnection &c_;
  const ConfigWriteContext &context_;
  stream::Writer w_;
  uint16_t next_physical_ = kFirstTempPhysical;
  uint16_t next_intermediate_ = kFirstTempIntermediate;
  std::map<std::pair<uint8_t, uint8_t>, uint16_t> temp_;
  Address last_;
  bool any_physical_ = false;
  int result_ = 0;
};

namespace {

// A logical or intermediate record with its members: rows of span k (or,
// for the spanned logical record, the intermediate numbers).
void Head(stream::Writer &w, const ModelLogicalDrive &d, uint16_t number, uint8_t raid, uint8_t count,
          uint32_t per_member, uint32_t size, const Codes &codes) {
  const uint8_t flags = (d.raid & common::kWriteBackBit) ? stream::kWriteBackFlag : 0;
  w.Head(raid, kRecordState, number, size, count, codes.stripe, codes.cache_line, flags, per_member);
}

// A logical drive's records: one logical record, or one intermediate
// record per span and the type-12 record over them. number_of gives a
// drive's device number (kNoRaidDevice: unknown, and kWriteRefused).
template <typename NumberOf>
int BuildLogicalRecords(const ModelLogicalDrive &d, RecordBatch &batch, NumberOf number_of, const Codes &codes) {
  stream::Writer &w = batch.Writer();
  const size_t spans = std::max<size_t>(SpanCount(d), 1), drives = DriveCount(d);
  const uint8_t raid = d.raid & common::kRaidCodeMask;
  // A record carries 32-bit sizes: a larger drive is refused, never cut.
  for (size_t k = 0; k < spans; ++k)
    if (uint64_t(drives) * Row(d, 0, k).size > common::kMaxBlocks) return kWriteRefused;
  auto span_size = [&](size_t k) {
    return common::PhysToLogCapacity(uint32_t(uint64_t(drives) * Row(d, 0, k).size), raid, uint32_t(drives));
  };
  auto span_record = [&](size_t k, uint16_t number) {
    Head(w, d, number, raid, uint8_t(drives), Row(d, 0, k).size, span_size(k), codes);
    for (size_t c = 0; c < drives; ++c) {
      const uint16_t device = number_of(Row(d, c, k));
      if (device == kNoRaidDevice || device == 0) return false;
      w.AddMember(kRecordState, device, Row(d, c, k).start);
    }
    return true;
  };
  if (spans == 1) return span_record(0, d.number) ? 0 : kWriteRefused;
  std::vector<uint16_t> intermediates;
  uint64_t total = 0;
  for (size_t k = 0; k < spans; ++k) {
    const uint16_t number = batch.NextIntermediate();
    if (!span_record(k, number)) return kWriteRefused;
    intermediates.push_back(number);
    total += span_size(k);
  }
  if (total > common::kMaxBlocks) return kWriteRefused;
  Head(w, d, d.number, stream::kSpannedRaid, uint8_t(spans), 0, uint32_t(total), codes);
  for (uint16_t number : intermediates) w.AddMember(kRecordState, number, 0);
  return 0;
}

} // namespace

int CServerConnection::ApplyConfigurationOperation(const ConfigModel &model, int flag,
                                                   const ConfigWriteContext &context) {
  m_Written.fill(0);
  int result = 0;
  switch (context.wizard_mode) {
  case 0: case 4: case 5: case 8:
    m_GroupCreated = 0;
    result = CreateNewConfiguration(model, context);
    break;
  case 1:
  case 2: case 6: case 9: {
    if (context.wizard_mode == 1 && context.drives_before == 0) {
      m_GroupCreated = 0;
      result = CreateNewConfiguration(model, context);
      break;
    }
    if (context.wizard_mode == 1) {
      const std::vector<DriveAddress> released = FindDrivesToRelease(context.deleted);
      for (uint32_t number : context.deleted) {
        if ((result = DeleteRaidDev(uint16_t(number))) != 0) return result;
        GetControllerInfo();
      }
      for (const DriveAddress &a : released) {
        const uint16_t device = TranslatePhysDevToRaidDev(a.channel, a.target);
        if (device == kNoRaidDevice) continue;
        if ((result = DeleteRaidDev(device)) != 0) return result;
      }
    }
    m_GroupCreated = uint32_t(flag);
    // Spares nobody uses any more go; the spare step adds the list anew.
    for (size_t i = 0; i < m_HotSpareCount && i < kMaxHotSpares; ++i) {
      CHotSpareEntry &spare = m_HotSpares[i];
      if (spare.m_InUse || spare.m_Released) continue;
      if ((result = DeleteRaidDev(uint16_t(spare.m_Device))) != 0) return result;
      spare.m_Released = 1;
    }
    m_HotSpareCount = 0;
    m_GroupDevice = context.engine_drive_count < 1 ? 0 : model.drives[0].number;
    const size_t count = std::min<size_t>(model.count, kModelDrives);
    for (size_t i = context.drives_before; i < count; ++i) {
      const ModelRow &first = Row(model.drives[i], 0, 0);
      size_t j = 0;
      while (j < i && !SameDrive(Row(model.drives[j], 0, 0), first)) ++j;
      if (j < i) {
        if ((result = AddLogicalDriveToGroup(model, model.drives[j].number, uint16_t(i), context)) != 0)
          return result;
        continue;
      }
      if ((result = SendNewLogicalDrives(model, uint16_t(i), context)) != 0) return result;
      break;
    }
    if (context.write_back_found) {
      for (size_t i = 0; i < count; ++i) {
        const uint8_t number = model.drives[i].number;
        if (GetLogDevParameter(CurrentController(), number) != 0) continue;
        uint8_t &policy = m_Buffer[kWritePolicyByte];
        policy = stream::WithWritePolicy(policy, (model.drives[i].raid & common::kWriteBackBit) != 0);
        if ((result = SetLogDevParameter(number)) != 0) return result;
      }
    }
    break;
  }
  default: // expansion (3, 7) and the rest write nothing here
    break;
  }
  if (result != 0) return result;
  if (!context.spares.empty() && model.count > 0 && context.plan[0].logical_size != 0) {
    m_GroupDevice = uint16_t(context.plan[0].number);
    return AddHotSpares(context);
  }
  return 0;
}

int CServerConnection::CreateNewConfiguration(const ConfigModel &model, const ConfigWriteContext &context) {
  if (model.count > 0) {
    m_Written.fill(0);
    return SendNewLogicalDrives(model, 0, context);
  }
  if (context.spares.empty()) return 0;
  if (m_NewerThan609) return CreateSparesOnlyConfiguration(context);
  ShowBox(texts::kSpareNeedsArray);
  return 0;
}

int CServerConnection::SendNewLogicalDrives(const ConfigModel &model, uint16_t first,
                                            const ConfigWriteContext &context) {
  const size_t count = std::min<size_t>(model.count, kModelDrives);
  if (first >= count) return 0;
  RecordBatch batch(*this, context);
  // The drives of spans from span on that the controller does not know; a
  // span stops at its first drive that it knows.
  auto add_drives = [&](const ModelLogicalDrive &d, size_t from_span) {
    for (size_t k = from_span; k < SpanCount(d); ++k)
      for (size_t c = 0; c < DriveCount(d); ++c) {
        const ModelRow &row = Row(d, c, k);
        if (batch.TempNumber(row.channel, row.target)) continue;
        if (TranslatePhysDevToRaidDev(row.channel, row.target) != kNoRaidDevice) continue;
        if (!batch.Physical(row.channel, row.target, kMemberState)) return false;
      }
    return true;
  };
  if (!add_drives(model.drives[first], 0)) return batch.result();
  for (size_t i = size_t(first) + 1; i < count; ++i) {
    const ModelLogicalDrive &d = model.drives[i];
    if (m_Written[i] || SpanCount(d) < 2) continue;
    const ModelRow &span0 = Row(d, 0, 0), &span1 = Row(d, 0, 1);
    if (batch.TempNumber(span0.channel, span0.target) && !batch.TempNumber(span1.channel, span1.target))
      if (!add_drives(d, 1)) return batch.result();
  }
  // Every logical record is built once before anything is sent, with the
  // drives' numbers as they will be: a record that cannot be built stops
  // the write while the controller still holds what it had.
  for (size_t i = first; i < count; ++i) {
    if (m_Written[i]) continue;
    const ModelLogicalDrive &d = model.drives[i];
    RecordBatch trial(*this, context);
    // A drive the controller knows belongs to a group already: only a write
    // into an existing group may name it.
    auto number_of = [&](const ModelRow &row) {
      const uint16_t temp = batch.TempNumber(row.channel, row.target);
      if (temp) return temp;
      return m_GroupCreated ? TranslatePhysDevToRaidDev(row.channel, row.target) : kNoRaidDevice;
    };
    if (const int built = BuildLogicalRecords(d, trial, number_of, CodesOf(context, d.number, m_DefaultStripeSize)))
      return built;
  }
  if (const int result = batch.Send(); result != 0) return result;

  for (size_t i = first; i < count; ++i) {
    const ModelLogicalDrive &d = model.drives[i];
    if (m_Written[i]) continue;
    const ModelRow &lead = Row(d, 0, 0);
    if (TranslatePhysDevToRaidDev(lead.channel, lead.target) == kNoRaidDevice) return kWriteRefused;
    RecordBatch records(*this, context);
    auto number_of = [&](const ModelRow &row) { return TranslatePhysDevToRaidDev(row.channel, row.target); };
    const int built = BuildLogicalRecords(d, records, number_of, CodesOf(context, d.number, m_DefaultStripeSize));
    if (built != 0) return built;
    m_Written[i] = 1;
    if (const int result = records.SendTo(m_GroupDevice); result != 0) return result;
  }
  return 0;
}

int CServerConnection::AddLogicalDriveToGroup(const ConfigModel &model, uint16_t group_device, uint16_t index,
                                              const ConfigWriteContext &context) {
  if (index >= std::min<size_t>(model.count, kModelDrives)) return kWriteRefused;
  const ModelLogicalDrive &d = model.drives[index];
  const Codes codes = CodesOf(context, d.number, m_DefaultStripeSize);
  RecordBatch batch(*this, context);
  if (SpanCount(d) <= 1) {
    // The members are the group device's, at this drive's starts.
    if (GetDevConfInfo(group_device) != 0) return -2;
    const std::optional<stream::Record> group =
        stream::ReadRecord(std::span<const uint8_t>(m_Buffer).subspan(kDevConfData), 0);
    if (!group || group->members.size() < DriveCount(d)) return kWriteRefused;
    std::map<std::pair<uint8_t, uint8_t>, uint16_t> numbers;
    for (size_t c = 0; c < DriveCount(d); ++c) numbers[{Row(d, c, 0).channel, Row(d, c, 0).target}] = group->members[c].id;
    auto number_of = [&](const ModelRow &row) {
      const auto it = numbers.find({row.channel, row.target});
      return it == numbers.end() ? kNoRaidDevice : it->second;
    };
    if (const int built = BuildLogicalRecords(d, batch, number_of, codes); built != 0) return built;
  } else {
    for (size_t k = 1; k < SpanCount(d); ++k)
      for (size_t c = 0; c < DriveCount(d); ++c) {
        const ModelRow &row = Row(d, c, k);
        if (batch.TempNumber(row.channel, row.target)) continue;
        if (TranslatePhysDevToRaidDev(row.channel, row.target) != kNoRaidDevice) continue;
        batch.Physical(row.channel, row.target, kMemberState);
      }
    auto number_of = [&](const ModelRow &row) {
      const uint16_t temp = batch.TempNumber(row.channel, row.target);
      return temp ? temp : TranslatePhysDevToRaidDev(row.channel, row.target);
    };
    if (const int built = BuildLogicalRecords(d, batch, number_of, codes); built != 0) return built;
  }
  m_Written[index] = 1;
  return batch.SendTo(group_device);
}

int CServerConnection::AddHotSpares(const ConfigWriteContext &context) {
  RecordBatch batch(*this, context);
  const uint32_t tpc = context.targets_per_channel;
  for (size_t i = 0; i < context.spares.size() && i < size_t(kMaxSpares); ++i) {
    const SpareRequest &spare = context.spares[i];
    if (tpc == 0 || TranslateCellToRaidDev(spare.slot, tpc) != kNoRaidDevice) continue;
    const bool dedicated = (m_CapabilityFlags & kDedicatedSpares) && !spare.global;
    batch.Physical(uint8_t(spare.slot / tpc), uint8_t(spare.slot % tpc),
                   dedicated ? kDedicatedSpareState : kSpareState);
  }
  return batch.Empty() ? 0 : batch.SendTo(m_GroupDevice);
}

int CServerConnection::CreateSparesOnlyConfiguration(const ConfigWriteContext &context) {
  RecordBatch batch(*this, context);
  const uint32_t tpc = context.targets_per_channel;
  if (tpc == 0) return kWriteRefused;
  for (size_t i = 0; i < context.spares.size() && i < size_t(kMaxSpares); ++i)
    batch.Physical(uint8_t(context.spares[i].slot / tpc), uint8_t(context.spares[i].slot % tpc), kSpareState);
  return CreateNewConf(batch.Writer().Bytes());
}

int CServerConnection::MakeHotspareNew(uint16_t cell, uint32_t size, const ConfigWriteContext &context) {
  const uint32_t tpc = context.targets_per_channel;
  if (tpc == 0) return kWriteRefused;
  RecordBatch batch(*this, context);
  batch.Physical(uint8_t(cell / tpc), uint8_t(cell % tpc), kSpareState, size);
  if (m_ConfigGroupCount == 0) return CreateNewConf(batch.Writer().Bytes());
  uint16_t group_device = 0;
  if (context.engine_drive_count == 0 && m_HotSpareCount > 0) group_device = uint16_t(m_HotSpares[0].m_Device);
  return batch.SendTo(group_device);
}

int CServerConnection::SetDeviceTag(uint8_t channel, uint8_t target, int in_use) {
  for (size_t i = 0; i < m_HotSpareCount && i < kMaxHotSpares; ++i) {
    CHotSpareEntry &spare = m_HotSpares[i];
    if (spare.m_Channel != channel || spare.m_Target != target) continue;
    spare.m_InUse = uint32_t(in_use);
    return 1;
  }
  return 0;
}

std::vector<CServerConnection::DriveAddress>
CServerConnection::ListRemainingLogicalDrives(const std::vector<uint32_t> &deleted) const {
  std::vector<DriveAddress> drives;
  for (size_t n = 0; n < kMaxLogicalDrives; ++n) {
    const LogicalDriveRecord &d = m_LogicalDrives[n];
    if (d.span_count == 0 || std::find(deleted.begin(), deleted.end(), n) != deleted.end()) continue;
    for (size_t i = 0; i < d.member_count && i < kMaxDriveMembers; ++i)
      drives.push_back({d.members[i].channel, d.members[i].target});
  }
  return drives;
}

std::vector<CServerConnection::DriveAddress>
CServerConnection::FindDrivesToRelease(const std::vector<uint32_t> &deleted) const {
  const std::vector<DriveAddress> remaining = ListRemainingLogicalDrives(deleted);
  std::set<std::pair<uint8_t, uint8_t>> released;
  for (uint32_t n : deleted) {
    if (n >= kMaxLogicalDrives) continue;
    const LogicalDriveRecord &d = m_LogicalDrives[n];
    for (size_t i = 0; i < d.member_count && i < kMaxDriveMembers; ++i) {
      const DriveAddress a{d.members[i].channel, d.members[i].target};
      if (std::find(remaining.begin(), remaining.end(), a) == remaining.end()) released.insert({a.channel, a.target});
    }
  }
  std::vector<DriveAddress> drives;
  for (const auto &[channel, target] : released) drives.push_back({channel, target});
  return drives;
}

} // namespace host
