// The controller's flash descriptor (FlashDescriptor, 352 bytes): the
// table of what its flash holds, five 64-byte entries by position (0 boot
// block, 1 firmware, 2 BIOS, 3 configuration utility, 4 manufacturing
// diagnostics). Old opcode 43 moves it with sub-code 2 (read) and 3
// (write); the new interface reads and writes it as image record 14.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace host {

class CServerConnection;

inline constexpr uint32_t kFlashDescriptorSize = 352;
inline constexpr size_t kFlashEntryCount = 5, kFlashEntrySize = 64, kFlashEntriesAt = 32;

inline uint32_t GetFlashDescriptorSize() { return kFlashDescriptorSize; }

struct FlashDescriptorEntry {
  uint32_t address = 0, size = 0; // size 0 ends the list
  uint8_t record_type = 0, encoding = 0;
  uint16_t build = 0;
  uint8_t major = 0, minor = 0, turn = 0, vendor = 0;
  uint8_t build_month = 0, build_day = 0; // month 0-11
  uint16_t build_year = 0;
  uint8_t flash_month = 0, flash_day = 0;
  uint16_t flash_year = 0;
};

// The descriptor's bytes, with readers and writers of its fields; bytes
// nobody names pass through unchanged.
struct FlashDescriptor {
  std::array<uint8_t, kFlashDescriptorSize> bytes{};

  uint16_t FlashCount() const;
  void SetFlashCount(uint16_t count);
  // Entries in use as stored, and as read: at most 5.
  uint8_t EntriesInUse() const { return bytes[10]; }
  size_t EntriesRead() const { return EntriesInUse() < kFlashEntryCount ? EntriesInUse() : kFlashEntryCount; }
  FlashDescriptorEntry Entry(size_t i) const;
  void SetEntry(size_t i, const FlashDescriptorEntry &e);
  // The position of the first entry read whose record type is type; -1 when none.
  int FindRecordType(uint8_t type) const;
};

// Names of the list columns.
const char *FlashRecordTypeName(uint8_t type); // "Unknown", "BootBlock", ... for 0-6, else "Unknown"
const char *FlashEncodingName(uint8_t code);   // 0 "Unknown", 1 "Unzipped", 2 "Zipped"

// New interface: image record 14 of the current controller (sub-opcodes
// 45 read, 44 write) through the checked direct command, which shows its
// own boxes. 0, -2 or the firmware status.
int ReadFlashDescriptor(CServerConnection &c, FlashDescriptor &out);
int WriteFlashDescriptor(CServerConnection &c, const FlashDescriptor &d);

} // namespace host
