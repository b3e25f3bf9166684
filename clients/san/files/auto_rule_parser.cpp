// The rule language of the automatic configuration: a state machine over
// the rule text that fills the group records, and the checks of a parsed
// rule against the controller.
//
// A rule is a sequence of items separated by blanks or tabs and ending in
// ";": "[G(] n[+p][*m] [sizeMB] RAID cache stripeKB [*m] [;] ... [*m ;] [); [*m ;]]"
// and "nS ;" for hot spares (see auto_configurator.h for the records).
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "clients/san/files/auto_configurator.h"
#include "clients/san/engine/config_engine.h"

namespace san {
namespace {

// A position in the rule text. Every recognizer skips blanks and tabs
// first unless its name says Direct, and moves only when it matches.
class RuleCursor {
public:
  enum class Number { None, Ok, Overflow, NoSuffix };

  explicit RuleCursor(std::string_view text) : text_(text) {}

  size_t pos() const { return pos_; }
  bool AtEnd() const { return pos_ >= text_.size(); }

  bool Take(std::string_view word) { return TakeAt(BlankEnd(), word); }
  bool TakeDirect(std::string_view word) { return TakeAt(pos_, word); }
  bool Peek(std::string_view word) const { return Rest(BlankEnd()).starts_with(word); }
  // One blank or tab right here.
  bool TakeBlankDirect() {
    if (AtEnd() || (text_[pos_] != ' ' && text_[pos_] != '\t')) return false;
    ++pos_;
    return true;
  }
  // A decimal; a value past 32 bits is Overflow (and moves nothing).
  Number TakeNumber(uint32_t &value) { return NumberAt(BlankEnd(), value); }
  Number TakeNumberDirect(uint32_t &value) { return NumberAt(pos_, value); }
  // A decimal directly followed by suffix, taken together or not at all.
  Number TakeNumberWith(std::string_view suffix, uint32_t &value) {
    const size_t start = pos_;
    const Number number = NumberAt(BlankEnd(), value);
    if (number != Number::Ok) return number;
    if (TakeDirect(suffix)) return Number::Ok;
    pos_ = start;
    return Number::NoSuffix;
  }
  // A decimal directly followed by suffix, without moving.
  bool PeekNumberWith(std::string_view suffix) const {
    size_t end = BlankEnd();
    const size_t start = end;
    while (end < text_.size() && IsDigit(text_[end])) ++end;
    return end > start && Rest(end).starts_with(suffix);
  }
  bool PeekNumber() const {
    const size_t at = BlankEnd();
    return at < text_.size() && IsDigit(text_[at]);
  }

private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  size_t BlankEnd() const {
    size_t at = pos_;
    while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t')) ++at;
    return at;
  }
  std::string_view Rest(size_t at) const { return at < text_.size() ? text_.substr(at) : std::string_view(); }
  bool TakeAt(size_t at, std::string_view word) {
    if (!Rest(at).starts_with(word)) return false;
    pos_ = at + word.size();
    return true;
  }
  Number NumberAt(size_t at, uint32_t &value) {
    uint64_t v = 0;
    size_t end = at;
    bool overflow = false;
    for (; end < text_.size() && IsDigit(text_[end]); ++end) {
      v = v * 10 + uint64_t(text_[end] - '0');
      if (v > UINT32_MAX) overflow = true, v = UINT32_MAX; // stays saturated
    }
    if (end == at) return Number::None;
    if (overflow) return Number::Overflow;
    value = uint32_t(v);
    pos_ = end;
    return Number::Ok;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

struct RaidWord {
  std::string_view word;
  uint32_t kind;
};
// "R0+1" is tried before "R0".
constexpr RaidWord kRaidWords[] = {{"R0+1", kAutoR0Plus1}, {"R0", kAutoR0}, {"R1", kAutoR1},
                                   {"R3", kAutoR3},       {"R5", kAutoR5}, {"JBOD", kAutoJbod}};

bool PeekRaid(const RuleCursor &in) {
  return std::any_of(std::begin(kRaidWords), std::end(kRaidWords), [&](const RaidWord &r) { return in.Peek(r.word); });
}

// A multiplier "*m" right after the star: 0 and m, or the error code.
int TakeMultiplier(RuleCursor &in, uint32_t &m, uint32_t lowest) {
  switch (in.TakeNumberDirect(m)) {
  case RuleCursor::Number::Ok: return m < lowest ? kAutoMultiplierRange : 0;
  default: return kAutoMultiplierSyntax;
  }
}

// RAID kind against the drives of one disk array.
bool RaidFitsDrives(uint32_t kind, uint32_t n) {
  switch (kind) {
  case kAutoR0:
  case kAutoR0Plus1: return n >= 2;
  case kAutoR1: return n == 2;
  case kAutoR3:
  case kAutoR5: return n >= 3;
  case kAutoJbod: return n == 1;
  }
  return false;
}

} // namespace

bool CAutoConfigurator::ParseRule() {
  groups_.fill(AutoGroupRule{});
  RuleCursor in(rule_text_);
  int state = 0;
  size_t g = 0, l = 0, block_start = 0;
  bool grouped = false;
  bool ok = true;
  auto fail = [&](int code) {
    error_ = code;
    ok = false;
  };
  // Moves to the next group; its logical drives count from 0.
  auto next_group = [&](size_t step) {
    g += step;
    l = 0;
  };

  while (ok && !in.AtEnd()) {
    switch (state) {
    case 0: // block start
      if (in.Take("G(")) {
        if (g > 0 && !grouped) { fail(kAutoMixedGrouping); break; }
        if (g >= kAutoGroupCount) { fail(kAutoTooManyGroups); break; }
        grouped = true;
        block_start = g;
        groups_[g].group_start = 1;
      } else if (grouped) {
        fail(kAutoMissingGroupStart);
        break;
      }
      state = 1;
      break;
    case 1: { // drive count
      if (g >= kAutoGroupCount) { fail(kAutoTooManyGroups); break; }
      uint32_t n = 0;
      if (in.TakeNumber(n) != RuleCursor::Number::Ok) { fail(kAutoMissingDriveCount); break; }
      groups_[g].kind = kAutoArrayGroup;
      groups_[g].drive_count = groups_[g].total_drives = n;
      l = 0;
      state = 2;
      break;
    }
    case 2: // spares
      if (in.Take("S")) {
        groups_[g].kind = kAutoSpareGroup;
        next_group(1);
        state = 3;
      } else {
        state = 4;
      }
      break;
    case 3:
      if (!in.Take(";")) { fail(kAutoMissingTerminator); break; }
      state = 15;
      break;
    case 4: // "+p"
      if (in.Take("+")) {
        uint32_t p = 0;
        AutoGroupRule &group = groups_[g];
        if (in.TakeNumber(p) != RuleCursor::Number::Ok || uint64_t(group.drive_count) + p > UINT32_MAX) {
          fail(kAutoMissingDriveCount);
          break;
        }
        group.drive_count += p;
        group.total_drives = group.drive_count;
      }
      state = 5;
      break;
    case 5: // span multiplier
      if (in.Take("*")) {
        uint32_t m = 0;
        if (int code = TakeMultiplier(in, m, 2)) { fail(code); break; }
        if (m > 4) { fail(kAutoMultiplierRange); break; }
        if (!setup_.span_enabled) { fail(kAutoSpanningDisabled); break; }
        AutoGroupRule &group = groups_[g];
        group.span_multiplier = m;
        // A count this large fails the checks; it is only kept from wrapping.
        group.total_drives = uint32_t(std::min<uint64_t>(uint64_t(group.drive_count) * m, UINT32_MAX));
      }
      state = 6;
      break;
    case 6: { // size
      uint32_t d = 0;
      const RuleCursor::Number number = in.TakeNumberWith("MB", d);
      if (number != RuleCursor::Number::None) {
        if (number != RuleCursor::Number::Ok) { fail(kAutoSizeSyntax); break; }
        groups_[g].drives[l].size_given = 1;
        groups_[g].drives[l].size_mb = d;
      }
      state = 7;
      break;
    }
    case 7: { // RAID level
      const RaidWord *found = nullptr;
      for (const RaidWord &r : kRaidWords)
        if (in.Take(r.word)) { found = &r; break; }
      if (!found) { fail(kAutoUnknownRaidLevel); break; }
      if (!in.TakeBlankDirect()) { fail(kAutoMissingWhiteSpace); break; }
      groups_[g].drives[l].defined = 1;
      groups_[g].drives[l].raid_kind = found->kind;
      state = 8;
      break;
    }
    case 8: { // cache policy
      uint32_t policy = 0;
      if (in.Take("WB")) policy = kAutoWriteBack;
      else if (in.Take("WT")) policy = kAutoWriteThrough;
      else { fail(kAutoUnknownCachePolicy); break; }
      if (!in.TakeBlankDirect()) { fail(kAutoMissingWhiteSpace); break; }
      groups_[g].drives[l].cache_policy = policy;
      state = 9;
      break;
    }
    case 9: { // stripe size
      uint32_t d = 0;
      if (in.TakeNumberWith("KB", d) != RuleCursor::Number::Ok) { fail(kAutoStripeSyntax); break; }
      if (!in.TakeBlankDirect()) { fail(kAutoMissingWhiteSpace); break; }
      groups_[g].drives[l].stripe_kb = d;
      state = 10;
      break;
    }
    case 10: // drive multiplier
      if (in.Take("*")) {
        uint32_t m = 0;
        if (int code = TakeMultiplier(in, m, 2)) { fail(code); break; }
        if (l + m - 1 >= kAutoDriveCount) { fail(kAutoTooManyLogicalDrives); break; }
        std::fill_n(groups_[g].drives.begin() + long(l) + 1, m - 1, groups_[g].drives[l]);
        l += m - 1;
      }
      state = 11;
      break;
    case 11:
      if (in.Take(";")) ++l;
      state = 12;
      break;
    case 12: // what follows a logical drive
      if (in.PeekNumberWith("MB") || PeekRaid(in)) {
        // Another logical drive of the group, which holds eight at most.
        if (l >= kAutoDriveCount) { fail(kAutoTooManyLogicalDrives); break; }
        state = in.PeekNumberWith("MB") ? 6 : 7;
      } else if (in.PeekNumber()) {
        next_group(1);
        state = 1;
      } else {
        state = 13;
      }
      break;
    case 13: // group multiplier
      if (in.Take("*")) {
        uint32_t m = 0;
        if (int code = TakeMultiplier(in, m, 2)) { fail(code); break; }
        if (uint64_t(g) + m - 1 >= kAutoGroupCount) { fail(kAutoTooManyGroupsDefined); break; }
        AutoGroupRule copy = groups_[g];
        copy.group_start = 0;
        std::fill_n(groups_.begin() + long(g) + 1, m - 1, copy);
        next_group(m);
        state = 14;
      } else {
        next_group(1);
        state = 15;
      }
      break;
    case 14:
    case 16:
    case 18:
      if (!in.Take(";")) { fail(kAutoMissingTerminator); break; }
      state = state == 14 ? 15 : state == 16 ? 17 : 19;
      break;
    case 15: // group end
      if (!grouped) { state = 19; break; }
      if (!in.Take(")")) { fail(kAutoMissingGroupEnd); break; }
      state = 16;
      break;
    case 17: // block multiplier: the block's groups again, m - 1 times behind it
      if (in.Take("*")) {
        uint32_t m = 0;
        if (int code = TakeMultiplier(in, m, 2)) { fail(code); break; }
        const size_t length = g - block_start;
        if (block_start + uint64_t(m) * length > kAutoGroupCount) { fail(kAutoTooManyGroupsDefined); break; }
        for (uint32_t k = 1; k < m; ++k)
          std::copy_n(groups_.begin() + long(block_start), length, groups_.begin() + long(block_start + k * length));
        next_group((m - 1) * length);
        state = 18;
      } else {
        state = 19;
      }
      break;
    default:
      state = 0;
      break;
    }
  }
  value_offset_ = int(in.pos());
  if (ok && (rule_text_.empty() || rule_text_.back() != ';')) fail(kAutoMissingTerminator);
  return ok;
}

bool CAutoConfigurator::CheckRules() {
  const uint32_t max_array_drives = uint32_t(std::max(engine_.Limits().max_array_drives, 0));
  uint32_t number = 0;
  uint64_t array_drives = 0;
  for (AutoGroupRule &group : groups_) {
    if (group.kind != kAutoArrayGroup) continue;
    group.logical_drive_count = 0;
    array_drives += group.total_drives;
    for (AutoDriveRule &drive : group.drives) {
      if (!drive.defined) continue;
      const uint32_t n = group.drive_count;
      if (n > max_array_drives || !RaidFitsDrives(drive.raid_kind, n)) return Fail(kAutoIllegalRaidLevel, n, number);
      if (std::find(setup_.stripe_sizes.begin(), setup_.stripe_sizes.end(), drive.stripe_kb) ==
          setup_.stripe_sizes.end())
        return Fail(kAutoIllegalStripeSize, drive.stripe_kb, number);
      if (drive.size_given && (drive.size_mb < kAutoSmallestSizeMb || drive.size_mb > kAutoLargestSizeMb))
        return Fail(kAutoIllegalSize, drive.size_mb, number);
      // Numbers from 9 on fail below; a rule holds at most 512 drives.
      drive.number = uint8_t(std::min<uint32_t>(number, 255));
      ++group.logical_drive_count;
      ++number;
    }
  }
  if (available_ < array_drives) return Fail(kAutoTooManyDisks, array_drives);
  if (number >= 9) return Fail(kAutoTooManyLogicalDisks, number);
  return true;
}

} // namespace san
