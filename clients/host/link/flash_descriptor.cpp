/*
 * Reads and writes the fields of a 352-byte descriptor kept as raw little-endian bytes, and moves
 * the whole block between host and controller. The block is a 32-byte head followed by five
 * 64-byte entries, of which the first 24 bytes are decoded here. A change to one field therefore
 * starts from a block that was read, so that the bytes without a name go back as they came.
 */
#include "clients/host/link/flash_descriptor.h"

#include <vector>

#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"

namespace host {

using proto::get_u16le;
using proto::get_u32le;
using proto::put_u16le;
using proto::put_u32le;

namespace {
constexpr uint8_t kDirectCommand = 0x20, kFromController = 16, kToController = 0;
constexpr uint8_t kStoreImage = 44, kReadImage = 45;
constexpr uint8_t kDescriptorRecord = 14;
constexpr uint32_t kDescriptorRead = 1024; // what the read asks for; the first 352 bytes count
} // namespace

uint16_t FlashDescriptor::FlashCount() const { return get_u16le(&bytes[8]); }
void FlashDescriptor::SetFlashCount(uint16_t count) { put_u16le(&bytes[8], count); }

FlashDescriptorEntry FlashDescriptor::Entry(size_t i) const {
  // The remainder keeps the offset inside the block for every i: position 6 lands on entry 1, at
  // byte 32 + 64 = 96.
  const uint8_t *p = &bytes[kFlashEntriesAt + kFlashEntrySize * (i % kFlashEntryCount)];
  FlashDescriptorEntry e;
  e.address = get_u32le(p);
  e.size = get_u32le(p + 4);
  e.record_type = p[8];
  e.encoding = p[9];
  e.build = get_u16le(p + 10);
  e.major = p[12];
  e.minor = p[13];
  e.turn = p[14];
  e.vendor = p[15];
  e.build_month = p[16];
  e.build_day = p[17];
  e.build_year = get_u16le(p + 18);
  e.flash_month = p[20];
  e.flash_day = p[21];
  e.flash_year = get_u16le(p + 22);
  return e;
}

// Writes bytes 0 to 23 of the entry at the same offsets Entry reads; the other 40 bytes stay as
// they were.
void FlashDescriptor::SetEntry(size_t i, const FlashDescriptorEntry &e) {
  uint8_t *p = &bytes[kFlashEntriesAt + kFlashEntrySize * (i % kFlashEntryCount)];
  put_u32le(p, e.address);
  put_u32le(p + 4, e.size);
  p[8] = e.record_type;
  p[9] = e.encoding;
  put_u16le(p + 10, e.build);
  p[12] = e.major;
  p[13] = e.minor;
  p[14] = e.turn;
  p[15] = e.vendor;
  p[16] = e.build_month;
  p[17] = e.build_day;
  put_u16le(p + 18, e.build_year);
  p[20] = e.flash_month;
  p[21] = e.flash_day;
  put_u16le(p + 22, e.flash_year);
}

int FlashDescriptor::FindRecordType(uint8_t type) const {
  // EntriesRead caps the stored count at 5, so a count byte of 200 still stops the search at the
  // last entry.
  for (size_t i = 0; i < EntriesRead(); ++i)
    if (bytes[kFlashEntriesAt + kFlashEntrySize * i + 8] == type) return int(i);
  return -1;
}

const char *FlashRecordTypeName(uint8_t type) {
  static const char *const names[] = {"Unknown", "BootBlock", "Firmware", "Bios", "ConfigUtility", "MfgDiag", "Unknown"};
  return type < 7 ? names[type] : "Unknown";
}

const char *FlashEncodingName(uint8_t code) {
  static const char *const names[] = {"Unknown", "Unzipped", "Zipped"};
  return code < 3 ? names[code] : "Unknown";
}

int ReadFlashDescriptor(CServerConnection &c, FlashDescriptor &out) {
  const std::array<uint8_t, 10> parameters{kDescriptorRecord};
  std::vector<uint8_t> data(kDescriptorRead);
  const int result =
      c.SendQrcCmdChecked(kDirectCommand, kFromController, kDescriptorRead, 0, 0, 0, 0, kReadImage, parameters, data);
  // The larger read buffer is cut to the descriptor's 352 bytes; on a failure out keeps its old
  // contents.
  if (result == 0) std::copy_n(data.begin(), kFlashDescriptorSize, out.bytes.begin());
  return result;
}

int WriteFlashDescriptor(CServerConnection &c, const FlashDescriptor &d) {
  const std::array<uint8_t, 10> parameters{kDescriptorRecord};
  // The command is given a copy, so the caller's descriptor is not touched.
  std::vector<uint8_t> data(d.bytes.begin(), d.bytes.end());
  return c.SendQrcCmdChecked(kDirectCommand, kToController, kFlashDescriptorSize, 0, 0, 0, 0, kStoreImage, parameters,
                             data);
}

} // namespace host
