#include "clients/san/files/enclosure_vpd.h"

#include <algorithm>

#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace san {
namespace {

constexpr uint8_t kVpdEdition = 2;
constexpr int kVpdControllerType = 'j';
constexpr uint16_t kNoSuchEnclosure = 0x0102;
constexpr int kTries = 3;
// A page reader's failure of the server or the link (not the controller).
constexpr int kServerFailure = -1;
constexpr size_t kComponentAt[kVpdComponents] = {68, 100, 136, 168, 208, 240, 276}; // serial at + 12

// A text up to its zero, cut to 15 characters; never past the page.
VpdText TextAt(std::span<const uint8_t> page, size_t at, size_t longest = 15) {
  VpdText t{};
  for (size_t i = 0; i < longest && at + i < page.size() && page[at + i]; ++i) t[i] = char(page[at + i]);
  return t;
}

} // namespace

int ParseVpdPages(std::span<const uint8_t, kVpdPageSize> p1, std::span<const uint8_t, kVpdPageSize> p2,
                  std::span<const uint8_t, kVpdPageSize> p3, uint8_t index, EnclosureVpdRecord &r) {
  if (p1[0] != 1 || p2[0] != 2 || p3[0] != 3 || p1[1] != index || p2[1] != index || p3[1] != index) return -3;
  r = EnclosureVpdRecord{};
  r.backplane_part = TextAt(p1, 13);
  r.backplane_serial = TextAt(p1, 25);
  r.backplane_load_id = proto::get_u32le(&p1[48]);
  r.logical_id = TextAt(p2, 20, 8);
  for (size_t k = 0; k < kVpdComponents; ++k) {
    r.part[k] = TextAt(p3, kComponentAt[k]);
    r.serial[k] = TextAt(p3, kComponentAt[k] + 12);
  }
  r.valid = 1;
  return 0;
}

EnclosureVpdTable::EnclosureVpdTable(CServerConnection &connection, int edition, int controller_type, bool fsi) {
  if (edition != kVpdEdition || controller_type != kVpdControllerType || !fsi) return;
  ReadAll([&connection](uint8_t page, uint8_t index, std::span<uint8_t, kVpdPageSize> out, int &status) {
    const int r = connection.GetEnclosureInfoPart(index, page, uint32_t(kVpdPageSize));
    if (r == 0) {
      status = 0;
      std::copy_n(&connection.m_Buffer[proto::kNcmdData], kVpdPageSize, out.begin());
      return 0;
    }
    // The controller's refusal carries its status; the server's or the
    // link's has been told by the connection.
    if (connection.ReportFirmwareError(r, false) < 0) return kServerFailure;
    status = connection.m_FirmwareStatus;
    return r;
  });
}

int EnclosureVpdTable::ReadEnclosure(const PageReader &read, uint8_t index, int &firmware_status) {
  std::array<std::array<uint8_t, kVpdPageSize>, 3> pages{};
  firmware_status = 0;
  for (uint8_t page = 1; page <= 3; ++page) {
    auto &p = pages[page - 1];
    if (int r = read(page, index, p, firmware_status)) return r;
    if (p[0] != page || p[1] != index) return -3;
  }
  return ParseVpdPages(pages[0], pages[1], pages[2], index, records[index]);
}

void EnclosureVpdTable::ReadAll(const PageReader &read) {
  records = {};
  for (uint8_t index = 1; index < records.size(); ++index) {
    for (int attempt = 0; attempt < kTries; ++attempt) {
      int status = 0;
      const int result = ReadEnclosure(read, index, status);
      if (result == 0) break;
      // New-interface statuses arrive with bit 15 set.
      if ((status & 0x7FFF) == kNoSuchEnclosure) return;
      // A refusal of the server or a broken link (told once by the
      // connection) would meet every later read the same way.
      if (result == kServerFailure) return;
    }
  }
}

} // namespace san
