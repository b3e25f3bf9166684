#include "clients/common/events/event_definition.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstring>

namespace common {
namespace {

constexpr const char *kSeverityNames[] = {"Critical", "Serious", "Error", "Warning", "Information"};

// Skips white space as a blank in a scan format does.
void SkipBlanks(std::FILE *f) {
  int c;
  while ((c = std::getc(f)) != EOF && std::isspace(c)) {
  }
  if (c != EOF) std::ungetc(c, f);
}

// Reads decimal digits (at most ten) after optional white space; false
// when none come or the value passes max.
bool ScanDigits(std::FILE *f, uint64_t max, uint64_t *out) {
  SkipBlanks(f);
  uint64_t v = 0;
  int digits = 0, c;
  while ((c = std::getc(f)) != EOF && std::isdigit(c)) {
    if (++digits > 10) return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (c != EOF) std::ungetc(c, f);
  if (!digits || v > max) return false;
  *out = v;
  return true;
}

// "%ul": an unsigned 32-bit number and the letter l.
bool ScanUnsignedEll(std::FILE *f, uint32_t *out) {
  uint64_t v;
  if (!ScanDigits(f, UINT32_MAX, &v) || std::getc(f) != 'l') return false;
  *out = uint32_t(v);
  return true;
}

// "%d" of a text length: a sign is refused, as is a length past the limit.
bool ScanLength(std::FILE *f, int *out) {
  uint64_t v;
  if (!ScanDigits(f, kMaxEventTextLength, &v)) return false;
  *out = int(v);
  return true;
}

// The severity name's length runs straight into the description, so a
// description that starts with a digit adds its digits to the length
// ("... 39 113 drives failed"). A record's severity name is its priority's
// name: when the digits start with that name's length, that is the length
// and the rest belong to the description.
bool ScanSeverityLength(std::FILE *f, uint32_t priority, int *out) {
  SkipBlanks(f);
  const long start = std::ftell(f);
  std::string digits;
  int c;
  while (digits.size() <= 10 && (c = std::getc(f)) != EOF) {
    if (!std::isdigit(c)) {
      std::ungetc(c, f);
      break;
    }
    digits.push_back(char(c));
  }
  const std::string expected = std::to_string(std::strlen(SeverityName(priority)));
  if (start >= 0 && digits.size() > expected.size() && digits.compare(0, expected.size(), expected) == 0 &&
      std::fseek(f, start + long(expected.size()), SEEK_SET) == 0) {
    *out = std::stoi(expected);
    return true;
  }
  if (digits.empty() || digits.size() > 10) return false;
  uint64_t v = std::stoull(digits);
  if (v > uint64_t(kMaxEventTextLength)) return false;
  *out = int(v);
  return true;
}

// Reads length characters, ending early after a line feed. False when the
// file ends first.
bool ReadCounted(std::FILE *f, int length, std::string *out) {
  std::string text;
  text.reserve(size_t(length));
  while (int(text.size()) < length) {
    int c = std::getc(f);
    if (c == EOF) return false;
    text.push_back(char(c));
    if (c == '\n') break;
  }
  *out = std::move(text);
  return true;
}

} // namespace

const char *SeverityName(uint32_t priority) {
  return priority <= kPriorityInformation ? kSeverityNames[priority] : kSeverityNames[0];
}

CEventDefinition::CEventDefinition(int32_t code_, uint32_t user_event_id, uint32_t priority_, uint32_t alarm_flags,
                                   std::string description_, std::string severity_name, std::string cause_,
                                   std::string action_, uint32_t event_class, uint32_t address_format,
                                   uint32_t view_action)
    : EventDefinitionFields{std::move(description_), std::move(severity_name), code_, user_event_id,
                            priority_ & 0xFF, alarm_flags & 0xFFFF, alarm_flags & 0xFFFF, std::move(cause_),
                            std::move(action_), event_class, address_format, view_action} {}

CEventDefinition &CEventDefinition::Assign(const CEventDefinition &other) {
  static_cast<EventDefinitionFields &>(*this) = other;
  return *this;
}

CEventDefinition &CEventDefinition::SetAllUseGlobal() {
  return SetUseGlobalPager().SetUseGlobalFax().SetUseGlobalEmail().SetUseGlobalReserved().SetUseGlobalLaunch()
      .SetUseGlobalSound();
}

int CEventDefinition::WriteText(std::FILE *file) const {
  int n = std::fprintf(file, "%" PRIu32 "l %" PRIu32 "l %" PRIu32 "l %" PRIu32 "l %" PRIu32 "l %d %d",
                       uint32_t(code), userEventId, priority, alarmEnables, effectiveAlarms, int(description.size()),
                       int(severityName.size()));
  if (n < 0 || code == -1) return 0;
  bool written = std::fwrite(description.data(), 1, description.size(), file) == description.size() &&
                 std::fwrite(severityName.data(), 1, severityName.size(), file) == severityName.size();
  return written ? 1 : 0;
}

bool CEventDefinition::ReadText(std::FILE *file) {
  uint32_t numbers[5];
  int lengths[2];
  for (uint32_t &n : numbers)
    if (!ScanUnsignedEll(file, &n)) return false;
  if (!ScanLength(file, &lengths[0]) || !ScanSeverityLength(file, numbers[2], &lengths[1])) return false;
  // The end record stores its numbers; a damaged one stores nothing.
  if (int32_t(numbers[0]) != -1 && numbers[2] > kPriorityInformation) return false;
  code = int32_t(numbers[0]);
  userEventId = numbers[1];
  priority = numbers[2];
  alarmEnables = numbers[3];
  effectiveAlarms = numbers[4];
  if (code == -1) return false;
  return ReadCounted(file, lengths[0], &description) && ReadCounted(file, lengths[1], &severityName);
}

int CEventDefinition::WriteListingLine(std::FILE *file) const {
  return std::fprintf(file, "%8" PRIu32 "    %10" PRIu32 "    %8" PRIu32 "    %-20s%s\n", uint32_t(code), userEventId,
                      priority, severityName.c_str(), description.c_str());
}

void CopyEventDefinitions(std::span<CEventDefinition> destination, std::span<const CEventDefinition> source,
                          int index) {
  const size_t limit = std::min(destination.size(), source.size());
  if (index == -1) {
    size_t i = 0;
    while (i < limit && source[i].code != -1) {
      destination[i] = source[i];
      ++i;
    }
    if (i < limit) destination[i] = source[i];
    return;
  }
  if (index >= 0 && size_t(index) < limit && source[size_t(index)].code != -1)
    destination[size_t(index)] = source[size_t(index)];
}

size_t FindEventDefinitionIndex(std::span<const CEventDefinition> table, int32_t code) {
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].code == code || table[i].code == -1) return i;
  return table.size();
}

int32_t EventCodeFromUserId(std::span<const CEventDefinition> table, uint32_t user_event_id) {
  for (const CEventDefinition &d : table)
    if (d.userEventId == user_event_id) return d.code;
  return 0xFFFF;
}

} // namespace common
