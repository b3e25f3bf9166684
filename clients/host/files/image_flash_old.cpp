/*
 * Writes firmware images from a file into flash with 16-byte command records. FlashOldImages finds
 * a header, loads the image's data into a 256 KB buffer and hands slices of it to FlashOldRegion,
 * which writes the data and then the region's descriptor entry. FlashImageFileOld runs that walk
 * first, then raises the flash count and sends the commit, which a failure in any earlier step
 * skips. The descriptor is read from the controller before each change, so no copy is carried from
 * one region to the next.
 */
#include "clients/host/files/image_flash_old.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "clients/host/link/flash_descriptor.h"
#include "clients/host/link/server_connection.h"
#include "clients/platform/clock.h"
#include "protocol/bytes.h"

namespace host {

namespace {

constexpr uint8_t kWriteOpcode = 33, kFlashOpcode = 43;
constexpr uint8_t kCommit = 1, kReadDescriptor = 2, kWriteDescriptor = 3;
constexpr uint32_t kOldPiece = 2048;
constexpr uint32_t kFirmwarePart = 0x38000, kBcuLimit = 0x28000, kDiagLimit = 0x10000;

std::array<uint8_t, 16> FlashRecord(uint8_t sub_code, bool data) {
  std::array<uint8_t, 16> r{kFlashOpcode, 1, sub_code};
  r[8] = data ? 1 : 0; // data goes with the command
  return r;
}

// Reading and writing both set the data flag; the sub-code alone tells them apart. A read fills
// d.bytes in place.
int ReadDescriptor(CServerConnection &c, uint8_t controller, FlashDescriptor &d) {
  return c.SendQrcCmdRecord(controller, FlashRecord(kReadDescriptor, true), d.bytes);
}
int WriteDescriptor(CServerConnection &c, uint8_t controller, FlashDescriptor &d) {
  return c.SendQrcCmdRecord(controller, FlashRecord(kWriteDescriptor, true), d.bytes);
}

// 0x55 0xAA is the signature that opens a PC option ROM. It tells BIOS data from firmware where
// the header doesn't settle it.
bool BiosSignature(std::span<const uint8_t> data) { return data.size() >= 2 && data[0] == 0x55 && data[1] == 0xAA; }

// length bytes of the file at offset into out (zero-filled to the 256 KB
// work buffer); false when the file holds fewer.
bool ReadAt(std::span<const uint8_t> file, uint64_t offset, uint32_t length, std::vector<uint8_t> &out) {
  // Clearing the whole buffer removes the previous image and leaves zeros behind a shorter one,
  // which callers rely on when they send a full region.
  out.assign(kOldFlashBuffer, 0);
  // Subtracting after the offset check avoids a sum of offset and length that could overflow.
  if (length > out.size() || offset > file.size() || file.size() - offset < length) return false;
  std::copy_n(file.begin() + ptrdiff_t(offset), length, out.begin());
  return true;
}

} // namespace

int FlashOldRegion(CServerConnection &c, uint8_t controller, uint8_t record_type, std::span<const uint8_t> data,
                   uint32_t region_offset, const ImgFirmwareHeader *header, plat::Clock &clock) {
  FlashDescriptor d;
  if (const int result = ReadDescriptor(c, controller, d); result != 0) return result;
  const int index = d.FindRecordType(record_type);
  // Looked up before any data goes out, so a missing entry leaves the flash untouched.
  if (index < 0) return kOldFlashNoEntry;
  FlashDescriptorEntry e = d.Entry(size_t(index));
  // Counts from the start of the region, so the second I2O half gives 0x40000 + 0x40000 = 0x80000.
  e.size = region_offset + uint32_t(data.size());
  if (header) {
    e.vendor = header->Vendor();
    e.build = header->Build();
    e.major = header->Major();
    e.minor = header->Minor();
    e.turn = header->Turn();
    e.build_month = header->BuildMonth();
    e.build_day = header->BuildDay();
    e.build_year = header->BuildYear();
  } else {
    e.vendor = e.major = e.minor = e.turn = e.build_month = e.build_day = 0;
    e.build = e.build_year = 0;
  }
  const time_t now = time_t(clock.WallSeconds());
  tm local{};
  localtime_r(&now, &local);
  const uint8_t years = uint8_t(local.tm_year); // taken as one byte
  e.flash_month = uint8_t(local.tm_mon);
  e.flash_day = uint8_t(local.tm_mday);
  e.flash_year = uint16_t(years > 71 ? 1900 + years : 2000 + years);
  // Set from the record type and not from the image header: 2 for firmware and BCU, 1 for the
  // others.
  e.encoding = record_type == 2 || record_type == 4 ? 2 : 1;
  const uint32_t address = e.address;
  // Changes the local copy only. The controller gets it after the last piece, so a failed write
  // leaves its descriptor as it was.
  d.SetEntry(size_t(index), e);
  for (uint32_t done = 0; done < data.size();) {
    // A BIOS part of 0x8000 bytes takes 16 pieces of 2048.
    const uint32_t piece = std::min<uint32_t>(uint32_t(data.size()) - done, kOldPiece);
    std::array<uint8_t, 16> r{kWriteOpcode, 1};
    // The piece length goes into bytes 2-3 and the flash address into bytes 4-7, both
    // little-endian.
    proto::put_u16le(&r[2], uint16_t(piece));
    proto::put_u32le(&r[4], address + region_offset + done);
    r[8] = 1;
    std::vector<uint8_t> chunk(data.begin() + done, data.begin() + done + piece);
    if (const int result = c.SendQrcCmdRecord(controller, r, chunk); result != 0) return result;
    done += piece;
  }
  return WriteDescriptor(c, controller, d);
}

int FlashOldImages(CServerConnection &c, uint8_t controller, std::span<const uint8_t> file, plat::Clock &clock) {
  int64_t offset = 0;
  std::vector<uint8_t> buffer;
  for (;;) {
    ImgFirmwareHeader h;
    const int64_t next = ReadImageHeader(file, offset, h, kOldInterfaceTypeCode);
    // Must come before the general test for negative results, since -2 is the normal end of the
    // walk.
    if (next == -2) return 0; // the file ended: every image is flashed
    if (next < 0) return -1;  // no success
    // A full 256 KB can be read from a file of that size only at offset 0, so the bare-file case
    // applies just at the start. A bad header further on gives the size error.
    if (h.Type() == kInvalidImageType) {
      // No header here: a bare 256 KB BIOS or firmware file.
      if (file.size() != kOldFlashBuffer || !ReadAt(file, uint64_t(offset), kOldFlashBuffer, buffer))
        return kOldFlashBadSize;
      if (BiosSignature(buffer))
        return FlashOldRegion(c, controller, kImageBios, std::span(buffer).first(kBiosPartSize), 0, nullptr, clock);
      return FlashOldRegion(c, controller, kImageFirmware, std::span(buffer).first(kFirmwarePart), 0, nullptr, clock);
    }
    const uint64_t data_at = uint64_t(offset) + kImageHeaderSize;
    if (h.Type() == kImageI2o) {
      // The two halves are read 256 KB apart and written at region offsets 0 and 0x40000. Each
      // half updates the entry, so the second leaves the full size there.
      for (uint32_t half = 0; half < 2; ++half) {
        if (!ReadAt(file, data_at + uint64_t(half) * kOldFlashBuffer, kOldFlashBuffer, buffer)) return -1;
        const int result = FlashOldRegion(c, controller, kImageI2o, buffer, half * 0x40000, &h, clock);
        if (result != 0) return -1;
      }
      offset = next;
      continue;
    }
    // The length is above 512 here, so the subtraction can't wrap.
    const uint32_t length = h.Length() - uint32_t(kImageHeaderSize);
    // The work buffer holds 256 KB: a longer image is a size error.
    if (length > kOldFlashBuffer || !ReadAt(file, data_at, length, buffer)) return kOldFlashBadSize;
    if (h.Type() == kImageBiosFirmware) {
      std::span<const uint8_t> firmware(buffer);
      // Without the signature the data is taken as firmware from its first byte, and no BIOS is
      // written.
      if (BiosSignature(buffer)) {
        if (const int r = FlashOldRegion(c, controller, kImageBios, firmware.first(kBiosPartSize), 0, &h, clock))
          return r;
        // Leaves 0x40000 - 0x8000 = 0x38000 bytes, exactly the firmware part taken below, so the
        // slice stays within the buffer.
        firmware = firmware.subspan(kBiosPartSize);
      }
      if (const int r = FlashOldRegion(c, controller, kImageFirmware, firmware.first(kFirmwarePart), 0, &h, clock))
        return r;
      offset = next;
      continue;
    }
    // BCU and diagnostics images go out as a full region, padded with the buffer's zeros: a BCU
    // image of 0x20000 bytes is sent as 0x28000. Other types send just their own length.
    uint32_t sent = length;
    if (h.Type() == kImageBcu) {
      if (length > kBcuLimit) return kOldFlashBadSize;
      sent = kBcuLimit;
    } else if (h.Type() == kImageDiagnostics) {
      if (length > kDiagLimit) return kOldFlashBadSize;
      sent = kDiagLimit;
    }
    return FlashOldRegion(c, controller, h.Type(), std::span(buffer).first(sent), 0, &h, clock);
  }
}

int FlashImageFileOld(CServerConnection &c, uint8_t controller, std::span<const uint8_t> file, plat::Clock &clock) {
  // Folds the different failures of the walk into one result, so the caller doesn't learn which
  // image or step failed.
  if (FlashOldImages(c, controller, file, clock) != 0) return kOldFlashImageFailed;
  FlashDescriptor d;
  if (ReadDescriptor(c, controller, d) != 0) return kOldFlashCommitFailed;
  // Raised once for the whole file here, not once per region. The cast makes 65535 wrap to 0.
  d.SetFlashCount(uint16_t(d.FlashCount() + 1));
  if (WriteDescriptor(c, controller, d) != 0) return kOldFlashCommitFailed;
  std::vector<uint8_t> none;
  // Sent last, once the new count has been written; it has no data, so the flag is off and the
  // buffer empty.
  if (c.SendQrcCmdRecord(controller, FlashRecord(kCommit, false), none) != 0) return kOldFlashCommitFailed;
  return 0;
}

} // namespace host
