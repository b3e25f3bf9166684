#include "clients/host/files/image_flash.h"

#include <ctime>
#include <fstream>
#include <vector>

#include "clients/host/link/flash_descriptor.h"
#include "clients/host/link/server_connection.h"
#include "clients/platform/clock.h"

namespace host {

namespace {
constexpr uint8_t kDirectCommand = 0x20, kToController = 0;
constexpr uint8_t kStoreImage = 44, kFlashImages = 46;
} // namespace

int StoreImageRegion(CServerConnection &c, uint8_t controller, const std::string &path, const ImgFirmwareHeader &header,
                     uint8_t record_type, uint32_t size, uint64_t offset, plat::Clock &clock) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in || uint64_t(in.tellg()) < offset + size) return kFlashFailed;
  std::vector<uint8_t> window;
  for (uint32_t done = 0; done < size;) {
    const uint32_t length = std::min(size - done, kFlashWindow);
    window.resize(length);
    in.seekg(std::streamoff(offset + done));
    if (!in.read(reinterpret_cast<char *>(window.data()), length)) return kFlashFailed;
    for (uint32_t at = 0; at < length;) {
      const uint32_t piece = std::min(length - at, kStorePiece);
      const uint32_t kb = (done + at) / 1024;
      const std::array<uint8_t, 10> parameters{record_type};
      const int result = c.SendQrcCmdChecked(kDirectCommand, kToController, piece, uint8_t(kb & 0xFF),
                                             uint8_t((kb >> 8) & 0xFF), controller, 0, kStoreImage, parameters,
                                             std::span<uint8_t>(window.data() + at, piece));
      if (result != 0) return result;
      at += piece;
    }
    done += length;
  }
  FlashDescriptor d;
  if (const int result = ReadFlashDescriptor(c, d); result != 0) return result;
  const int index = d.FindRecordType(record_type);
  if (index < 0) return kFlashFailed;
  d.SetFlashCount(uint16_t(d.FlashCount() + 1));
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
  e.flash_month = uint8_t(local.tm_mon);
  e.flash_day = uint8_t(local.tm_mday);
  e.flash_year = uint16_t(local.tm_year > 71 ? 1900 + local.tm_year : 2000 + local.tm_year);
  e.size = size;
  e.encoding = header.Encoding();
  d.SetEntry(size_t(index), e);
  return WriteFlashDescriptor(c, d);
}

int FlashImageFileNew(CServerConnection &c, uint8_t controller, const std::string &path,
                      const ImgFirmwareHeader &header, plat::Clock &clock) {
  const uint8_t type = header.Type();
  int result = kFlashFailed;
  // Lengths that ReadImageHeader refuses are never trusted here either.
  if (header.Length() < kImageHeaderSize || (type == kImageBiosFirmware && header.Length() < kImageHeaderSize + kBiosPartSize))
    return kFlashFailed;
  if (type >= kImageBootBlock && type <= kImageDiagnostics) {
    result = StoreImageRegion(c, controller, path, header, type, header.Length() - uint32_t(kImageHeaderSize),
                              kImageHeaderSize, clock);
  } else if (type == kImageBiosFirmware) {
    const uint32_t firmware_at = uint32_t(kImageHeaderSize) + kBiosPartSize;
    result = StoreImageRegion(c, controller, path, header, kImageBios, kBiosPartSize, kImageHeaderSize, clock);
    if (result == 0)
      result = StoreImageRegion(c, controller, path, header, kImageFirmware, header.Length() - firmware_at,
                                firmware_at, clock);
  }
  if (result != 0) return result;
  const std::array<uint8_t, 10> none{};
  return c.SendQrcCmdChecked(kDirectCommand, kToController, 0, 0, 0, 0, 0, kFlashImages, none, {});
}

} // namespace host
