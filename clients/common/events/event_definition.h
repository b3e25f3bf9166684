// The event definition record both clients know every controller event by,
// with its text form (the host client's ".kef" records and "EVENTDEF.TXT"
// listing) and the table operations that work on any table of records.
//
// Text form of one record: "%ul %ul %ul %ul %ul %d %d" of code, user event
// id, priority, enables word, effective word (each unsigned, followed by
// the letter l), the description's and the severity name's lengths, then
// at once the description and the severity name, with no separator. The
// end record (code -1) is its seven numbers alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace common {

// Priorities and the severity name each one has.
constexpr uint32_t kPriorityCritical = 0;
constexpr uint32_t kPriorityInformation = 4;
const char *SeverityName(uint32_t priority); // "Critical" ... "Information"; "Critical" past 4

// The longest description or severity name a text record may announce.
constexpr int kMaxEventTextLength = 4096;

// The fields of a definition that travel with it when it is assigned.
struct EventDefinitionFields {
  std::string description;
  std::string severityName;
  int32_t code = -1; // -1: an end entry, or a free one
  uint32_t userEventId = 0;
  uint32_t priority = 0; // 0 Critical ... 4 Information
  uint32_t alarmEnables = 0;
  uint32_t effectiveAlarms = 0;
  std::string cause;  // lines separated by a line feed
  std::string action; // lines separated by a line feed
  uint32_t eventClass = 0;
  uint32_t addressFormat = 0; // index into DeviceAddressFormats
  uint32_t viewAction = 0;    // 0-20; 0: nothing changes
};

class CEventDefinition : public EventDefinitionFields {
public:
  // Alert kinds of the alarm words: bit k the event's own switch, bit 16+k
  // "use the global setting of kind k instead".
  static constexpr uint32_t kUseGlobalPager = 0x10000;
  static constexpr uint32_t kUseGlobalFax = 0x20000;
  static constexpr uint32_t kUseGlobalEmail = 0x40000;
  static constexpr uint32_t kUseGlobalReserved = 0x80000;
  static constexpr uint32_t kUseGlobalLaunch = 0x100000;
  static constexpr uint32_t kUseGlobalSound = 0x200000;
  static constexpr uint32_t kUseGlobalAll = 0x3F0000;

  // Code -1, every number 0, texts empty.
  CEventDefinition() = default;
  // The catalogue's form: the priority keeps its low 8 bits, the alarm
  // flags their low 16 bits in both alarm words.
  CEventDefinition(int32_t code, uint32_t user_event_id, uint32_t priority, uint32_t alarm_flags,
                   std::string description, std::string severity_name, std::string cause, std::string action,
                   uint32_t event_class, uint32_t address_format, uint32_t view_action);
  CEventDefinition(const CEventDefinition &other) { Assign(other); }
  CEventDefinition &operator=(const CEventDefinition &other) { return Assign(other); }

  // Copies every field but the slot index.
  CEventDefinition &Assign(const CEventDefinition &other);

  CEventDefinition &SetUseGlobalPager() { return SetBits(kUseGlobalPager); }
  CEventDefinition &SetUseGlobalFax() { return SetBits(kUseGlobalFax); }
  CEventDefinition &SetUseGlobalEmail() { return SetBits(kUseGlobalEmail); }
  CEventDefinition &SetUseGlobalReserved() { return SetBits(kUseGlobalReserved); }
  CEventDefinition &SetUseGlobalLaunch() { return SetBits(kUseGlobalLaunch); }
  CEventDefinition &SetUseGlobalSound() { return SetBits(kUseGlobalSound); }
  // The six above in that order.
  CEventDefinition &SetAllUseGlobal();

  // Writes the record's text form. 1 when the numbers and both texts were
  // written; 0 when a write failed or the record is an end record (whose
  // numbers are written alone).
  int WriteText(std::FILE *file) const;
  // Reads one record. False at end of file, on numbers that do not scan,
  // on the end record (its five numbers are stored), on a priority above 4
  // or a length outside 0-4096 (nothing stored, nothing allocated), and
  // when the file ends inside a text. A text read stops after a line feed,
  // as a line read does. Cause, action, class, format, view action and slot
  // index keep their values.
  bool ReadText(std::FILE *file);
  // "%8u    %10u    %8u    %-20s%s\n" of code, user event id, priority,
  // severity name and description. The count of characters written, or -1.
  int WriteListingLine(std::FILE *file) const;

  uint32_t slotIndex = 0; // the entry's position, where a client stamps it

private:
  CEventDefinition &SetBits(uint32_t bits) {
    alarmEnables |= bits;
    return *this;
  }
};

// Copies source into destination (a table of destination.size() entries).
// With index -1: entry i for i = 0, 1, ... while source entry i is not an
// end entry and i is below both sizes, then the entry it stopped at too
// (the end entry comes along). With an index below both sizes: that entry,
// unless the source's is an end entry. Any other index copies nothing.
void CopyEventDefinitions(std::span<CEventDefinition> destination, std::span<const CEventDefinition> source,
                          int index);

// The index of the first entry of table whose code is code, or of the first
// end entry met before it; table.size() when it holds neither.
size_t FindEventDefinitionIndex(std::span<const CEventDefinition> table, int32_t code);

// The code of the first entry (free ones included) whose user event id is
// user_event_id (-1 for a free entry); 0xFFFF when none has it.
int32_t EventCodeFromUserId(std::span<const CEventDefinition> table, uint32_t user_event_id);

} // namespace common
