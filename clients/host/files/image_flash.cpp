/*
 * Sends the first image of a file to a controller through the server connection. FlashImageFileNew
 * checks the header and the size of each part, calls StoreImageRegion once, or twice for a
 * combined BIOS and firmware image, and ends with the commit command. StoreImageRegion sends the
 * data in pieces and only then reads, changes and writes back the flash descriptor, so the flash
 * count rises by one per region. A failure at any step returns before the commit.
 */
#include "clients/host/files/image_flash.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "clients/host/link/flash_descriptor.h"
#include "clients/host/link/server_connection.h"
#include "clients/platform/clock.h"

namespace host {

namespace {
constexpr uint8_t kDirectCommand = 0x20, kToController = 0;
constexpr uint8_t kStoreImage = 44, kFlashImages = 46;
} // namespace

uint32_t ImageRegionSize(uint8_t record_type) {
  switch (record_type) {
  case kImageBootBlock: return 0x8000;
  case kImageFirmware: return 0x38000;
  case kImageBios: return kBiosPartSize;
  case kImageBcu: return 0x28000;
  case kImageDiagnostics: return 0x10000;
  // The 0 makes StoreImageRegion refuse such a type, since any size is above it. That includes the
  // combined type 6, which must be split into its two parts first.
  default: return 0;
  }
}

int StoreImageRegion(CServerConnection &c, uint8_t controller, std::span<const uint8_t> file,
                     const ImgFirmwareHeader &header, uint8_t record_type, uint32_t size, uint64_t offset,
                     plat::Clock &clock) {
  // A region of 0 bytes would leave the entry's size 0, which ends the
  // controller's descriptor list there.
  if (size == 0 || file.size() < offset + size || size > ImageRegionSize(record_type)) return kFlashFailed;
  // For 10000 bytes this sends 4096, 4096 and 1808 bytes at KB offsets 0, 4 and 8. The KB offset
  // is exact because only the last piece can be shorter than 4096.
  for (uint32_t done = 0; done < size;) {
    const uint32_t piece = std::min(size - done, kStorePiece);
    const uint32_t kb = done / 1024;
    const std::array<uint8_t, 10> parameters{record_type};
    // The sender takes a writable span; what goes to the controller is a copy.
    std::vector<uint8_t> bytes(file.begin() + ptrdiff_t(offset + done), file.begin() + ptrdiff_t(offset + done + piece));
    const int result = c.SendQrcCmdChecked(kDirectCommand, kToController, piece, uint8_t(kb & 0xFF),
                                           uint8_t((kb >> 8) & 0xFF), controller, 0, kStoreImage, parameters, bytes);
    if (result != 0) return result;
    done += piece;
  }
  FlashDescriptor d;
  // Read anew for each region, so the second part of a combined image builds on the count and
  // entry written for the first.
  if (const int result = ReadFlashDescriptor(c, d); result != 0) return result;
  const int index = d.FindRecordType(record_type);
  if (index < 0) return kFlashFailed;
  d.SetFlashCount(uint16_t(d.FlashCount() + 1));
  // Fields not assigned below, such as the flash address, go back as they were read.
  FlashDescriptorEntry e = d.Entry(size_t(index));
  e.vendor = header.Vendor();
  e.build = header.Build();
  e.major = header.Major();
  e.minor = header.Minor();
  e.turn = header.Turn();
  e.build_month = header.BuildMonth();
  e.build_day = header.BuildDay();
  e.build_year = header.BuildYear();
  const time_t now = time_t(clock.WallSeconds());
  tm local{};
  localtime_r(&now, &local);
  // tm_mon counts from 0, as the header's build month does.
  e.flash_month = uint8_t(local.tm_mon);
  e.flash_day = uint8_t(local.tm_mday);
  // tm_year counts from 1900, so 124 gives 2024; values up to 71 are taken as years after 2000.
  e.flash_year = uint16_t(local.tm_year > 71 ? 1900 + local.tm_year : 2000 + local.tm_year);
  e.size = size;
  e.encoding = header.Encoding();
  d.SetEntry(size_t(index), e);
  return WriteFlashDescriptor(c, d);
}

int FlashImageFileNew(CServerConnection &c, uint8_t controller, std::span<const uint8_t> file, plat::Clock &clock) {
  // Whatever the type code, the header is the one of these bytes.
  ImgFirmwareHeader header;
  // The old-interface code accepts an image for any controller type. An empty file gives -2 and is
  // refused here too.
  if (ReadImageHeader(file, 0, header, kOldInterfaceTypeCode) <= 0) return kFlashFailed;
  const uint8_t type = header.Type();
  // Each part must fit its region: nothing is sent otherwise.
  const uint32_t data = header.Length() - uint32_t(kImageHeaderSize);
  // Types 7-15 pass the header check but match neither branch, so they end with this failure and
  // nothing sent.
  int result = kFlashFailed;
  if (type >= kImageBootBlock && type <= kImageDiagnostics) {
    if (data == 0 || data > ImageRegionSize(type)) return kFlashFailed;
    result = StoreImageRegion(c, controller, file, header, type, data, kImageHeaderSize, clock);
  } else if (type == kImageBiosFirmware) {
    // 512 + 0x8000 = 0x8200. The largest accepted length is thus 0x8200 + 0x38000 = 0x40200.
    const uint32_t firmware_at = uint32_t(kImageHeaderSize) + kBiosPartSize;
    // Both parts are checked before the BIOS goes: neither empty, none too large.
    if (header.Length() <= firmware_at || header.Length() - firmware_at > ImageRegionSize(kImageFirmware))
      return kFlashFailed;
    result = StoreImageRegion(c, controller, file, header, kImageBios, kBiosPartSize, kImageHeaderSize, clock);
    if (result == 0)
      result = StoreImageRegion(c, controller, file, header, kImageFirmware, header.Length() - firmware_at,
                                firmware_at, clock);
  }
  if (result != 0) return result;
  const std::array<uint8_t, 10> none{};
  // Reached only when each region and its descriptor entry were stored; it carries no data.
  return c.SendQrcCmdChecked(kDirectCommand, kToController, 0, 0, 0, 0, 0, kFlashImages, none, {});
}

} // namespace host
