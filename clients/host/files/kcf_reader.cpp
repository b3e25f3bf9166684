// The ".kcf" reader: the file's grammar over the tokenizer, into the
// file-side tables, the connection's configuration tables and one working
// configuration group per group block. Every count is checked against its
// table before an entry is written; a file past a limit is invalid.
#include <algorithm>
#include <array>
#include <optional>

#include "clients/host/files/kcf_file.h"
#include "clients/host/files/kcf_tokens.h"
#include "clients/host/link/client_context.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/engine/wizard_capacity.h"
#include "clients/common/engine/config_stream.h"
#include "protocol/kivs_passthru.h"

namespace host {

namespace {

using T = KcfToken;

// Parses the configuration text in one forward pass and checks each value as it is read. Entries
// build on earlier ones: physical devices are looked up by their file number when spans and
// logical drives name them, and spans when logical drives do, so a reference to something further
// down the file fails. The results land in the file-side tables, in the connection's array, drive
// and group-map tables, and in the engine's drive plan, which restarts at 0 for each group. A
// false from one of the parsing methods ends the whole read with -1, and what was stored by then
// stays.
constexpr uint64_t kMaxBlocks = 0xFFFFFFFFull;
constexpr uint32_t kNewOnline = 1, kOldOnline = 3;
constexpr uint32_t kNewOffline = 8, kOldOffline = 0;
constexpr uint32_t kNewUnconfigured = 0, kOldUnconfigured = 4;
// The state codes differ between the interfaces, except the dedicated spare, which has the one
// value on both.
constexpr uint32_t kNewHotSpare = 33, kOldHotSpare = 16, kDedicatedSpare = 97;
// Bounds the number of group blocks in a file and also sizes the spare counters, which are indexed
// by group number.
constexpr int kMaxGroupBlocks = 64;

// One object serves one read. The tokenizer's position, the current group number and the plan fill
// level are its running state, and the methods must be called at the token where their part of the
// grammar starts.
class Reader {
public:
  Reader(const KcfSurroundings &s, KcfTables &t, std::string_view file)
      : s_(s), t_(t), c_(*s.editor.connection), tok_(file), new_(c_.m_ConfigKind == kConfigNew),
        shared_(s.editor.view->shared_mode != 0) {}

  int Run() {
    // Set to 0 up front because a file without a version line would otherwise be judged by the
    // version of the previous read.
    t_.version = 0;
    return File() ? 0 : -1;
  }

private:
  // ---- Primitives: each false on anything outside the grammar ----

  bool Expect(T kind) { return tok_.Next() == kind; }
  // The token is used up even when it does not match. Where several words are possible, the caller
  // therefore reads once and tests with Is instead of calling this repeatedly.
  bool Word(std::string_view word) { return tok_.Next() == T::kWord && tok_.Is(word); }
  std::optional<uint64_t> Number() {
    if (tok_.Next() != T::kNumber) return std::nullopt;
    return tok_.Value();
  }
  // key "=" number
  std::optional<uint64_t> Keyed(std::string_view key) {
    if (!Word(key) || !Expect(T::kEquals)) return std::nullopt;
    return Number();
  }
  // key "=" number unit
  std::optional<uint64_t> KeyedUnit(std::string_view key, std::string_view unit) {
    auto v = Keyed(key);
    if (!v || !Word(unit)) return std::nullopt;
    return v;
  }
  // A number and its unit word ("GB", "MB", "KB") as blocks; a shared-mode
  // "/" number "Blocks" after it replaces it. The token after is left read;
  // unit, when asked, gets the blocks of the unit the size was given in.
  std::optional<uint64_t> SizeValue(T &after, uint64_t *unit = nullptr) {
    auto v = Number();
    if (!v || tok_.Next() != T::kWord) return std::nullopt;
    uint64_t factor = 0;
    if (tok_.Is("GB")) factor = 2097152;
    if (tok_.Is("MB")) factor = 2048;
    if (tok_.Is("KB")) factor = 2;
    // Tested by division before multiplying, so the product stays within 32 bits: for GB the limit
    // is 0xFFFFFFFF / 2097152 = 2047, so 2047 GB passes and 2048 GB is refused.
    if (factor == 0 || *v > kMaxBlocks / factor) return std::nullopt;
    uint64_t blocks = *v * factor;
    after = tok_.Next();
    if (after == T::kSlash) {
      auto b = Number();
      if (!b || !Word("Blocks") || *b > kMaxBlocks) return std::nullopt;
      blocks = *b;
      // A block count is exact, so the unit becomes 1 and SizeAgrees then allows no rounding
      // difference.
      factor = 1;
      after = tok_.Next();
    }
    if (unit) *unit = factor;
    return blocks;
  }
  std::optional<uint64_t> Size(std::string_view key, T &after, uint64_t *unit = nullptr) {
    if (!Word(key) || !Expect(T::kEquals)) return std::nullopt;
    return SizeValue(after, unit);
  }
  std::optional<uint32_t> StateWord() {
    if (tok_.Next() != T::kWord) return std::nullopt;
    if (tok_.Is("Online")) return new_ ? kNewOnline : kOldOnline;
    if (tok_.Is("Offline")) return new_ ? kNewOffline : kOldOffline;
    if (tok_.Is("HotSpare")) return new_ ? kNewHotSpare : kOldHotSpare;
    if (tok_.Is("DedicatedHotSpare")) return kDedicatedSpare;
    // The other words the writer emits, each as the state a restore gives
    // the drive: a member that was critical, rebuilding, whose rebuild
    // failed or whose state the writer did not know is restored as a
    // member (online: the configuration is created anew around it); an
    // unconfigured drive is no device of the configuration.
    if (tok_.Is("Critical") || tok_.Is("Rebuilding") || tok_.Is("Unknown")) return new_ ? kNewOnline : kOldOnline;
    // This state is written as two words, so the second one has to be read here as well.
    if (tok_.Is("Rebuild")) return Word("Failed") ? std::optional<uint32_t>(new_ ? kNewOnline : kOldOnline) : std::nullopt;
    if (tok_.Is("Unconfigured")) return new_ ? kNewUnconfigured : kOldUnconfigured;
    return std::nullopt;
  }

  // ---- File ----

  bool File() {
    if (tok_.Next() != T::kWord) return false;
    // Outside shared mode the version line is not accepted: the first word must then be "Begin".
    if (shared_) {
      if (!tok_.Is("KCFVERSION") || !Expect(T::kEquals)) return false;
      auto major = Number();
      if (!major || !Expect(T::kDot)) return false;
      auto minor = Number();
      // Each part has to fit a byte, or the combined number would be ambiguous: 2.00 gives 2 * 256
      // + 0 = 512, which is kKcfVersion, while a minor of 256 would look like the next major.
      if (!minor || !Expect(T::kSemicolon) || *major > 255 || *minor > 255) return false;
      t_.version = uint32_t(*major * 256 + *minor);
      if (t_.version < kKcfVersion || tok_.Next() != T::kWord) return false;
    }
    if (!tok_.Is("Begin")) return false;
    // Called after the header has passed, so a file refused before "Begin" leaves the earlier
    // tables and working groups in place.
    ClearTables();
    bool last_removed = false;
    int blocks = 0;
    for (;;) {
      // Words between blocks that match none of the names below are skipped, but a token of
      // another kind ends the read.
      if (tok_.Next() != T::kWord) return false;
      if (tok_.Is("BeginGroup")) {
        if (++blocks > kMaxGroupBlocks || !GroupBlock(last_removed)) return false;
      } else if (tok_.Is("BeginControllerParameter")) {
        if (!Parameters()) return false;
      } else if (tok_.Is("BeginHexConfig")) {
        if (!HexConfig()) return false;
      } else if (tok_.Is("End")) {
        // The last group block held just spares and was removed, and no later block came to take
        // over its number. An empty group is created here so that those spares have a group to be
        // written with.
        if (last_removed) {
          CControllerConfig *group = s_.working->CreateConfig(-1, -1);
          fill_ = 0;
          group->Release();
        }
        return true;
      }
    }
  }

  void ClearTables() {
    // Resetting the tables also wipes the version that File has just read, so it is carried across
    // the reset.
    const uint32_t version = t_.version;
    t_ = KcfTables{};
    t_.version = version;
    c_.m_DiskArrayCount = 0;
    c_.m_DiskArrays = {};
    c_.m_LogicalDriveCount = 0;
    c_.m_LogicalDrives = {};
    c_.m_DeviceGroupMap.fill(kNoGroup);
    // On the new interface the block starts from the controller's current values, so a parameter
    // the file does not mention keeps its setting when the block is written back.
    if (new_ && c_.GetControllerParameter(s_.editor.app->m_CurrentController.load()) == 0)
      std::copy_n(&c_.m_Buffer[proto::kNcmdData], t_.parameters.size(), t_.parameters.begin());
    s_.working->ClearEdits(0);
  }

  // ---- Groups ----

  bool GroupBlock(bool &last_removed) {
    // The new group's number is what the device map and the drive records below are given, so it
    // has to exist before the block's entries are read.
    CControllerConfig *group = s_.working->CreateConfig(-1, -1);
    group->MakeCurrent();
    group_ = group->group;
    non_spare_ = false;
    // The engine's plan belongs to one group at a time, and each block fills it again from entry
    // 0.
    fill_ = 0;
    for (;;) {
      if (tok_.Next() != T::kWord) return false;
      if (tok_.Is("EndGroup")) break;
      bool ok = false;
      if (tok_.Is("PhysicalDevice"))
        ok = PhysicalDevice();
      else if (tok_.Is("IntermediateDevice"))
        ok = IntermediateDevice();
      else if (tok_.Is("LogicalDevice"))
        ok = LogicalDevice();
      if (!ok) return false;
    }
    // Passed back for File, which needs it if "End" follows directly; a later block sets it anew.
    last_removed = !non_spare_;
    if (non_spare_) {
      group->Release();
    } else {
      // Spares alone: its number goes to the next group, which takes them.
      s_.working->RemoveConfig(group, 1);
    }
    return true;
  }

  // Looks an entry up by the number the file gave it, which need not be its position in the table;
  // nullptr when there is none.
  const KcfPhysicalEntry *Physical(uint64_t number) const {
    for (uint32_t i = 0; i < t_.physical_count; ++i)
      if (t_.physical[i].number == number) return &t_.physical[i];
    return nullptr;
  }

  bool PhysicalDevice() {
    auto n = Number();
    // A repeated file number is refused because later references go by number and could not tell
    // the two apart.
    if (!n || !Expect(T::kEquals) || Physical(*n) || t_.physical_count >= kKcfPhysicalEntries) return false;
    auto ch = Keyed("Channel");
    if (!ch || !Expect(T::kComma)) return false;
    auto tg = Keyed("Target");
    if (!tg || !Expect(T::kComma)) return false;
    T after{};
    auto size = Size("Size", after);
    if (!size || after != T::kComma || !Word("State") || !Expect(T::kEquals)) return false;
    auto state = StateWord();
    if (!state || !Expect(T::kComma) || !Word("TransferSpeed") || !Expect(T::kEquals)) return false;
    uint64_t speed = 0;
    const T kind = tok_.Next();
    // The speed is either a number with "MHz" or the word ASYNC, which is stored as 0.
    if (kind == T::kNumber) {
      speed = tok_.Value();
      if (!Word("MHz")) return false;
    } else if (kind != T::kWord || !tok_.Is("ASYNC")) {
      return false;
    }
    if (!Expect(T::kComma)) return false;
    auto width = KeyedUnit("TransferWidth", "Bit");
    if (!width || !Expect(T::kComma)) return false;
    auto tag = Keyed("MaxTag");
    if (!tag || !Expect(T::kSemicolon)) return false;
    // The slot must hold a present device of the controller's geometry.
    const ControllerViewTables &view = *s_.editor.view;
    // Compared at full 64-bit width, before the casts to a byte below: channel 256 would otherwise
    // turn into channel 0. The limit on kCellTargets is separate because the group map is
    // addressed by cell, not by the controller's geometry.
    if (*ch >= uint64_t(view.limits.channel_count) || *tg >= uint64_t(view.limits.targets_per_channel) ||
        *tg >= kCellTargets)
      return false;
    const size_t slot = size_t(*ch * uint64_t(view.limits.targets_per_channel) + *tg);
    if (slot >= view.devices.size() || !view.devices[slot].present) return false;
    // One entry per drive: a second at its slot (a hot spare on a member's
    // disk) would be written as something the controller cannot hold.
    for (uint32_t i = 0; i < t_.physical_count; ++i)
      if (t_.physical[i].channel == *ch && t_.physical[i].target == *tg) return false;
    t_.physical[t_.physical_count++] = KcfPhysicalEntry{uint32_t(*n),     uint32_t(*ch),    uint32_t(*tg),
                                                        uint32_t(*size),  *state,           uint32_t(speed & 0xFFFF),
                                                        uint32_t(*width & 0xFF), uint32_t(*tag & 0xFFFF)};
    // The applier later goes by this map to find the spares of a group.
    c_.m_DeviceGroupMap[CServerConnection::CellOf(uint8_t(*ch), uint8_t(*tg))] = uint16_t(group_);
    const bool spare = *state == (new_ ? kNewHotSpare : kOldHotSpare) || *state == kDedicatedSpare;
    // A group's spare list holds 64.
    if (spare && group_ >= 0 && group_ < kMaxGroupBlocks && ++spares_[size_t(group_)] > kMaxSpares) return false;
    // A dedicated spare counts as a non-spare here, so a block with nothing but dedicated spares
    // keeps its group; a block of plain hot spares does not.
    if (*state != (new_ ? kNewHotSpare : kOldHotSpare)) non_spare_ = true;
    return true;
  }

  // "(" kind id "," start "," size ")": the member's device entry's number, start and size.
  struct Member {
    bool intermediate = false;
    uint64_t id = 0, start = 0, size = 0;
  };
  // The caller has already read the "(", and the closing ")" is taken here as the token after the
  // size.
  bool MemberRef(Member &m) {
    if (tok_.Next() != T::kWord) return false;
    if (tok_.Is("PhysicalDevice"))
      m.intermediate = false;
    else if (tok_.Is("IntermediateDevice"))
      m.intermediate = true;
    else
      return false;
    auto id = Number();
    if (!id || !Expect(T::kComma)) return false;
    T after{};
    auto start = Size("StartAddress", after);
    if (!start || after != T::kComma) return false;
    auto size = Size("Size", after);
    if (!size || after != T::kClose) return false;
    m.id = *id;
    m.start = *start;
    m.size = *size;
    return true;
  }

  // The device's size in blocks and state, from its file entry.
  DiskArrayRecord *NewArray(uint32_t raid) {
    // Gives nullptr when the table is full. Otherwise the record is counted at once, even if the
    // caller then fails to fill it.
    if (c_.m_DiskArrayCount >= kMaxDiskArrays) return nullptr;
    DiskArrayRecord &a = c_.m_DiskArrays[c_.m_DiskArrayCount];
    a = DiskArrayRecord{};
    a.index = uint8_t(c_.m_DiskArrayCount++);
    // Despite its name, the field takes the RAID code the caller passes, not the number of the
    // configuration group.
    a.group_id = uint16_t(raid);
    return &a;
  }
  static bool AddArrayMember(DiskArrayRecord &a, const KcfPhysicalEntry &d) {
    if (a.member_count >= kMaxArrayMembers) return false;
    ArrayMemberRecord &m = a.members[a.member_count];
    m = ArrayMemberRecord{uint8_t(d.channel), uint8_t(d.target), 0, a.member_count,
                          {1, 0, uint8_t(d.state), uint8_t(d.state)}, d.size};
    ++a.member_count;
    // The sum is formed in 64 bits and capped, so a large array ends at 0xFFFFFFFF blocks instead
    // of wrapping to a small size.
    a.size = uint32_t(std::min<uint64_t>(uint64_t(a.size) + d.size, kMaxBlocks));
    return true;
  }

  // "StripeSize" k "KB", "Raid" r, "WriteThrough" x, each with ",", then
  // the size; the token after the size is left in after.
  struct DeviceHead {
    uint64_t stripe_kb = 0, raid = 0, write_through = 0, size = 0;
    uint64_t size_unit = 1; // blocks of the unit the size was written in
  };
  // Shared by spans and logical drives. The token after the size is handed back unjudged, since a
  // comma leads on to the members and each caller has its own rule for what may follow.
  bool ReadDeviceHead(DeviceHead &head, T &after) {
    auto stripe = KeyedUnit("StripeSize", "KB");
    if (!stripe || !Expect(T::kComma)) return false;
    auto raid = Keyed("Raid");
    if (!raid || !Expect(T::kComma)) return false;
    auto wt = Keyed("WriteThrough");
    if (!wt || !Expect(T::kComma)) return false;
    uint64_t unit = 1;
    auto size = Size("Size", after, &unit);
    if (!size) return false;
    head = DeviceHead{*stripe, *raid, *wt, *size, unit};
    return true;
  }

  // A device's size agrees with what its members make, expected blocks:
  // no more, and less only by what rounding down to the unit it was
  // written in cuts off (the writer rounds to whole MB down).
  static bool SizeAgrees(const DeviceHead &head, uint64_t expected) {
    // The first test also keeps the unsigned subtraction from wrapping. With 10000 blocks expected
    // and a size in MB, 4 MB is 8192, short by 1808 and below 2048, so it agrees; 3 MB is short by
    // 3856 and 5 MB is too large, so both are refused.
    return head.size <= expected && expected - head.size < head.size_unit;
  }
  // What a device of the level makes of its members' blocks, as the
  // writer computes the size it saves.
  static uint64_t UsableBlocks(uint64_t member_blocks, uint32_t raid, uint32_t members) {
    // The members' sum can exceed a 32-bit block count, so it is saturated before the level's
    // share is taken.
    return PhysToLogCapacity(common::SaturateBlocks(member_blocks), raid, members);
  }

  bool IntermediateDevice() {
    auto n = Number();
    if (!n || !Expect(T::kEquals) || t_.intermediate_count >= kKcfIntermediateEntries) return false;
    DeviceHead head;
    T after{};
    if (!ReadDeviceHead(head, after)) return false;
    // A level the family lacks would be written as another.
    if (!IsFamilyRaidCode(head.raid)) return false;
    // Built in a local entry and added to the table at the end, so a span that fails a check is
    // not counted.
    KcfIntermediateEntry e;
    e.number = uint32_t(*n);
    e.raid = uint32_t(head.raid);
    e.write_through = uint32_t(head.write_through);
    e.stripe_kb = uint32_t(head.stripe_kb);
    e.size = uint32_t(head.size);
    // Each comma must bring another member in parentheses. A span is made of known physical
    // devices, not of other spans, and anything but a comma leaves the loop.
    while (after == T::kComma) {
      Member m;
      if (!Expect(T::kOpen) || !MemberRef(m) || m.intermediate || e.member_count >= kKcfIntermediateMembers ||
          !Physical(m.id))
        return false;
      e.members[e.member_count++] = KcfIntermediateMember{uint32_t(m.start), uint32_t(m.size), uint32_t(m.id)};
      after = tok_.Next();
    }
    // At least one member is required because the array lookup below starts from members[0].
    if (after != T::kSemicolon || e.member_count == 0) return false;
    uint64_t member_blocks = 0;
    for (uint32_t k = 0; k < e.member_count; ++k) member_blocks += e.members[k].size;
    if (!SizeAgrees(head, UsableBlocks(member_blocks, e.raid, e.member_count))) return false;
    const KcfPhysicalEntry &first = *Physical(e.members[0].device);
    // The first member decides. If its drive is already in an array, that array is reused, so a
    // second span on the same disks shares it; otherwise a new array is made from the members
    // listed here.
    if (const DiskArrayRecord *found =
            c_.FindArrayOfDevice(c_.m_DiskArrayCount, uint8_t(first.channel), uint8_t(first.target))) {
      e.array = found->index;
    } else {
      DiskArrayRecord *a = NewArray(e.raid);
      if (!a) return false;
      // The lookups find their entries, as each member's number was checked when it was read.
      for (uint32_t k = 0; k < e.member_count; ++k)
        if (!AddArrayMember(*a, *Physical(e.members[k].device))) return false;
      e.array = a->index;
    }
    t_.intermediate[t_.intermediate_count++] = e;
    return true;
  }

  const KcfIntermediateEntry *Intermediate(uint64_t number) const {
    for (uint32_t i = 0; i < t_.intermediate_count; ++i)
      if (t_.intermediate[i].number == number) return &t_.intermediate[i];
    return nullptr;
  }

  bool LogicalDevice() {
    auto n = Number();
    // The file's number is also the slot in the connection's drive table, while the plan entry
    // goes by fill order: a group whose first drive is number 5 uses slot 5 and plan entry 0.
    if (!n || *n >= kMaxLogicalDrives || !Expect(T::kEquals) || fill_ >= kModelDrives) return false;
    LogicalDriveRecord &record = c_.m_LogicalDrives[size_t(*n)];
    if (record.span_count != 0) return false; // used twice
    DeviceHead head;
    T after{};
    if (!ReadDeviceHead(head, after) || after != T::kComma) return false;
    uint64_t geometry = 0;
    T next = tok_.Next();
    // The geometry is optional and sits between the size and the first member, so a word here must
    // be its key and anything else is left for the member loop to judge.
    if (next == T::kWord) {
      if (!tok_.Is("BIOSGeometry") || !Expect(T::kEquals)) return false;
      auto g = Number();
      if (!g || !Word("GB") || !Expect(T::kComma)) return false;
      geometry = *g;
      next = tok_.Next();
    }
    // A drive on devices has a level of the family; a drive on spans the
    // spanned code. Any other value (bit 7, past 8 or 32 bits) is no level.
    if (!IsFamilyRaidCode(head.raid) && head.raid != common::stream::kSpannedRaid) return false;
    const uint8_t r = uint8_t(head.raid);
    const bool write_back = head.write_through == 0;

    ConfigEngine &e = *s_.editor.engine;
    // The plan entry is filled in place, but fill_ moves on at the very end, so an entry whose
    // drive is refused is not counted.
    LogicalDriveEntry &entry = e.ld_plan[fill_];
    entry = LogicalDriveEntry{};
    entry.number = uint32_t(*n);
    entry.logical_size = uint32_t(head.size);
    // Capped instead of cut to 16 bits, so an oversized stripe does not turn into a small one that
    // looks valid.
    entry.stripe_kb = uint16_t(std::min<uint64_t>(head.stripe_kb, 0xFFFF));
    entry.cache_line_kb = 8;
    entry.bios_geometry = uint8_t(geometry);

    // The record is built aside and copied into its slot after the last check. Until then the
    // slot's span count stays 0, which means unused to the duplicate test above and to the
    // applier.
    LogicalDriveRecord built;
    built.group = uint8_t(group_);
    built.raid = uint8_t(r | (write_back ? kWriteBackBit : 0));
    int kind = -1; // 0 physical members, 1 intermediate
    DiskArrayRecord *fresh = nullptr;
    for (;;) {
      if (next != T::kOpen) return false;
      Member m;
      if (!MemberRef(m)) return false;
      if (kind >= 0 && kind != int(m.intermediate)) return false; // no mixing
      kind = int(m.intermediate);
      if (!m.intermediate) {
        const KcfPhysicalEntry *d = Physical(m.id);
        if (!d || built.member_count >= kMaxDriveMembers) return false;
        built.span_count = 1;
        uint8_t array_index = 0;
        // When the member's drive is in no array, a fresh one is started and the members after it
        // join without a lookup. For a further drive on the same disks the lookup succeeds, so the
        // existing array is shared and not filled twice.
        if (fresh || !c_.FindArrayMember(uint8_t(d->channel), uint8_t(d->target))) {
          if (!fresh && !(fresh = NewArray(r))) return false;
          if (!AddArrayMember(*fresh, *d)) return false;
          array_index = fresh->index;
        } else {
          array_index = c_.FindArrayOfDevice(c_.m_DiskArrayCount, uint8_t(d->channel), uint8_t(d->target))->index;
        }
        built.members[built.member_count++] = DriveMemberRecord{uint8_t(d->channel), uint8_t(d->target), 0,
                                                                array_index, uint32_t(m.start), uint32_t(m.size)};
        c_.m_DeviceGroupMap[CServerConnection::CellOf(uint8_t(d->channel), uint8_t(d->target))] = uint16_t(group_);
      } else {
        const KcfIntermediateEntry *span = Intermediate(m.id);
        if (!span || built.span_count >= kMaxDriveSpans) return false;
        // The record takes the level of the span under it and keeps its own write-back bit, while
        // the plan entry further down keeps the spanned code.
        built.raid = uint8_t((built.raid & kWriteBackBit) | (span->raid & kRaidCodeMask));
        // A span's members are laid out one after another in the drive's list: two spans of three
        // members each give six entries.
        for (uint32_t k = 0; k < span->member_count; ++k) {
          if (built.member_count >= kMaxDriveMembers) return false;
          const KcfPhysicalEntry &d = *Physical(span->members[k].device);
          built.members[built.member_count++] =
              DriveMemberRecord{uint8_t(d.channel), uint8_t(d.target), 0, uint8_t(span->array),
                                span->members[k].start, span->members[k].size};
        }
        built.span_arrays[built.span_count] = span->array;
        built.span_sizes[built.span_count] = span->size;
        ++built.span_count;
      }
      // After a member, ";" closes the drive and "," has to be followed by another member; the "("
      // itself is tested at the top of the loop.
      next = tok_.Next();
      if (next == T::kSemicolon) break;
      if (next != T::kComma) return false;
      next = tok_.Next();
    }
    // RAID 3 and 5 need two members at least.
    if ((r == kRaid3 || r == kRaid5) && built.member_count < 2) return false;
    // The size is what the members make at the level: over devices the
    // level's share of their blocks, over spans the spans' sizes.
    uint64_t expected = 0;
    if (kind == 0) {
      // Level and member kind must match in both directions: the spanned code needs intermediate
      // devices, and the other levels need physical ones.
      if (r == common::stream::kSpannedRaid) return false;
      uint64_t member_blocks = 0;
      for (size_t m = 0; m < built.member_count; ++m) member_blocks += built.members[m].size;
      expected = UsableBlocks(member_blocks, r, built.member_count);
    } else {
      if (r != common::stream::kSpannedRaid) return false;
      // The spans' sizes are added as the file gave them, so a spanned drive is compared with sums
      // already rounded to the spans' own unit.
      for (size_t k = 0; k < built.span_count; ++k) expected += built.span_sizes[k];
    }
    if (!SizeAgrees(head, expected)) return false;
    // The file gives the logical size, but the record holds the physical one, so it is converted
    // back with the drive's own level and member count. The logical size stays in the plan entry.
    built.size = LogToPhysCapacity(uint32_t(head.size), r, built.member_count);
    // A drive on physical devices has one span, described by the array of its first member; drives
    // on spans had theirs filled in the loop.
    if (kind == 0) {
      const DiskArrayRecord &first = c_.m_DiskArrays[built.members[0].array_index];
      built.span_arrays[0] = first.index;
      built.span_sizes[0] = first.size;
    }
    // From here on the drive counts: the slot is taken and both counters go up together.
    record = built;
    entry.raw_size = built.size;
    entry.raid = r;
    entry.write_policy = write_back ? 1 : 0;
    ++fill_;
    ++c_.m_LogicalDriveCount;
    return true;
  }

  // ---- Controller parameters ----

  bool ByteValue(size_t at, const char *unit = nullptr) {
    if (!Expect(T::kEquals)) return false;
    auto v = Number();
    if (!v || (unit && !Word(unit)) || !Expect(T::kSemicolon)) return false;
    // The low 8 bits of the number are kept.
    t_.parameters[at] = uint8_t(*v);
    return true;
  }
  bool Flag(size_t at, int bit, int bytes) {
    if (!Expect(T::kEquals)) return false;
    auto v = Number();
    if (!v || !Expect(T::kSemicolon)) return false;
    const uint32_t mask = 1u << bit;
    uint32_t word = 0;
    // The bytes are joined with the lowest first, one bit is changed and the bytes are put back,
    // so the other flags in them survive. Bit 8 of a four-byte word, for instance, is bit 0 of the
    // second byte.
    for (int i = 0; i < bytes; ++i) word |= uint32_t(t_.parameters[at + size_t(i)]) << (8 * i);
    // Any number above 0 sets the flag, not just 1.
    word = *v > 0 ? word | mask : word & ~mask;
    for (int i = 0; i < bytes; ++i) t_.parameters[at + size_t(i)] = uint8_t(word >> (8 * i));
    return true;
  }

  bool Parameters() {
    struct FlagKey {
      const char *key;
      size_t at;
      int bit;
      int bytes;
    };
    // Each row gives the key, the first byte of the flag word in the parameter block, the bit, and
    // the width of the word in bytes. The applier reads bits 0 and 6 to 9 of the first word on the
    // old interface, so the positions must stay in step.
    static const FlagKey kFlags[] = {
        {"EnableDriveSizing", 0, 10, 4},  {"EnableClustering", 0, 7, 4}, {"EnableBGInit", 0, 6, 4},
        {"EnableReadAhead", 0, 0, 4},     {"EnableBiosLoadDelay", 0, 1, 4}, {"EnableForcedUnitAccess", 0, 2, 4},
        {"DisableBios", 0, 8, 4},         {"EnableCDROMBoot", 0, 9, 4},  {"EnableTempOffline", 0, 20, 4},
        {"EnablePatrolRead", 0, 21, 4},   {"EnableSmartMode", 0, 22, 4}, {"EnableStorageWorks", 4, 0, 1},
        {"EnableSAFTE", 4, 1, 1},         {"EnableSES", 4, 2, 1},        {"EnableARM", 4, 5, 1},
        {"EnableOFM", 4, 6, 1},
    };
    struct ByteKey {
      const char *key;
      size_t at;
      int version; // 0 any, 1 only with a version line, -1 only without
      const char *unit;
    };
    // Two keys share byte 5: the file's version decides which of them is accepted, so one file
    // cannot set the byte through both.
    static const ByteKey kBytes[] = {
        {"BackgroundTaskRate", 5, -1, nullptr}, {"AutomaticRebuildRate", 5, 1, nullptr},
        {"BackgroundInitializeRate", 98, 1, nullptr}, {"ConsistencyCheckRate", 100, 1, nullptr},
        {"ZOVARate", 99, 1, nullptr},          {"InitiatorID", 64, 0, nullptr},
        {"DevicesPerSpin", 9, 0, nullptr},     {"SequentialDelay", 10, 0, "S"},
        {"OEMCode", 7, 0, nullptr},            {"StartupOption", 65, 0, nullptr},
        {"SmartScanInterval", 62, 0, nullptr},
    };
    const bool versioned = t_.version >= kKcfVersion;
    for (;;) {
      if (tok_.Next() != T::kWord) return false;
      if (tok_.Is("EndControllerParameter")) return true;
      bool ok = false, known = false;
      for (const FlagKey &f : kFlags)
        if (!known && tok_.Is(f.key)) {
          known = true;
          ok = Flag(f.at, f.bit, f.bytes);
        }
      for (const ByteKey &b : kBytes)
        if (!known && tok_.Is(b.key)) {
          known = true;
          // A key that does not belong to the file's version is refused, not skipped:
          // AutomaticRebuildRate has version 1, so in a file without a version line the comparison
          // is true == false and the read ends.
          ok = (b.version == 0 || (b.version > 0) == versioned) && ByteValue(b.at, b.unit);
        }
      // OtherKey tests the same token again, as neither table matched and nothing more was read.
      if (!known) ok = OtherKey();
      if (!ok) return false;
    }
  }

  bool OtherKey() {
    if (tok_.Is("ControllerName")) {
      if (!Expect(T::kEquals)) return false;
      // The name is free text that the grammar cannot describe, so it is passed over up to the
      // semicolon and not kept.
      tok_.RestUpToSemicolon();
      return true;
    }
    // The type, like the firmware version below, is checked for its form and then dropped, so a
    // file from another controller type is not refused here.
    if (tok_.Is("ControllerType")) return Expect(T::kEquals) && Number() && Expect(T::kSemicolon);
    if (tok_.Is("FirmwareVersion"))
      return Expect(T::kEquals) && Number() && Expect(T::kDot) && Number() && Expect(T::kSemicolon);
    if (tok_.Is("CacheLineSize")) {
      if (!Expect(T::kEquals)) return false;
      auto v = Number();
      // The upper limit keeps the doubling below within 32 bits.
      if (!v || !Word("KB") || !Expect(T::kSemicolon) || *v > 0x7FFFFFFF) return false;
      // Stored as a bit index, not in KB; the applier turns the byte back into a size with
      // DecodeSizeCode.
      t_.parameters[6] = CServerConnection::HighestBitIndex(uint32_t(*v * 2));
      return true;
    }
    if (tok_.Is("DiskStartupMode")) {
      if (!Expect(T::kEquals) || tok_.Next() != T::kWord) return false;
      if (!tok_.Is("AutoSpin") && !tok_.Is("PowerupSpin") && !tok_.Is("WaitSSUSpin")) return false;
      if (!Expect(T::kSemicolon)) return false;
      t_.parameters[8] = 2; // whatever the word
      return true;
    }
    if (tok_.Is("InitialDelay")) {
      if (!Expect(T::kEquals) || !Number() || !Word("S") || !Expect(T::kSemicolon)) return false;
      t_.parameters[11] = 5; // whatever the number
      return true;
    }
    if (tok_.Is("DlyBtwnIterations")) {
      if (!Expect(T::kEquals)) return false;
      auto v = Number();
      if (!v || !Expect(T::kSemicolon)) return false;
      // The block holds a quarter of the file's number, so 20 is stored as 5.
      t_.parameters[73] = uint8_t(*v / 4);
      return true;
    }
    return false;
  }

  bool HexConfig() {
    for (;;) {
      // The true asks the tokenizer for hex values; a token of another kind, apart from the
      // closing word, ends the read.
      const T kind = tok_.Next(true);
      if (kind == T::kWord && tok_.Is("EndHexConfig")) return true;
      // The space left is tested before the store, so an image of exactly the array's size is
      // accepted and one byte more is refused.
      if (kind != T::kHex || t_.image_bytes >= t_.image.size()) return false;
      t_.image[t_.image_bytes++] = uint8_t(tok_.Value());
    }
  }

  const KcfSurroundings &s_;
  // A reference to the KcfFile's own tables, so what was read outlives this object and is there
  // for the applier.
  KcfTables &t_;
  CServerConnection &c_;
  KcfTokenizer tok_;
  const bool new_;
  const bool shared_;
  int group_ = 0;
  std::array<int, kMaxGroupBlocks> spares_{}; // spare entries by group number
  bool non_spare_ = false;
  // Number of plan entries the current group has filled so far, and the index of the next one.
  size_t fill_ = 0;
};

} // namespace

int KcfFile::ReadConfigurationFile(std::string_view file) { return Reader(s_, t_, file).Run(); }

} // namespace host
