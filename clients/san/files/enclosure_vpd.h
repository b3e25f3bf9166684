// EnclosureVpdTable: the vital product data of the enclosures behind the
// current controller, one record per enclosure index, read from 512-byte
// enclosure information pages 1-3 (a controller format): byte 0 the page
// code, byte 1 the enclosure index; page 1: backplane part number at 13,
// serial number at 25 (texts), load identifier at 48-51 (low byte first);
// page 2: the 8-character logical identifier at 20; page 3: part and
// serial numbers of power supplies 1 and 2 (68/80, 100/112), fan elements
// 1 and 2 (136/148, 168/180), services modules 1 and 2 (208/220, 240/252)
// and the switch card (276/288).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace san {

class CServerConnection;

inline constexpr size_t kVpdPageSize = 512;
inline constexpr size_t kVpdComponents = 7;
using VpdText = std::array<char, 16>; // at most 15 characters and a zero

struct EnclosureVpdRecord {
  uint8_t valid = 0;
  VpdText backplane_part{}, backplane_serial{};
  uint32_t backplane_load_id = 0;
  VpdText logical_id{};
  // Power supply 1, 2, fan element 1, 2, services module 1, 2, switch card.
  std::array<VpdText, kVpdComponents> part{}, serial{};
};

// ParseVpdPages: the record of enclosure index from its three pages. 0, or
// -3 (record untouched) when a page carries another code or index.
int ParseVpdPages(std::span<const uint8_t, kVpdPageSize> page1, std::span<const uint8_t, kVpdPageSize> page2,
                  std::span<const uint8_t, kVpdPageSize> page3, uint8_t index, EnclosureVpdRecord &record);

class EnclosureVpdTable {
public:
  // Reads one page of an enclosure into out: 0; -1 when the server or the
  // link failed; another failure with the controller's status (0 when
  // none) in firmware_status.
  using PageReader = std::function<int(uint8_t page, uint8_t index, std::span<uint8_t, kVpdPageSize> out,
                                       int &firmware_status)>;

  EnclosureVpdTable() = default;
  // Reads every enclosure when the edition is 2, the controller type 'j'
  // and the controller runs the new interface; else every record stays
  // invalid.
  EnclosureVpdTable(CServerConnection &connection, int edition, int controller_type, bool fsi);
  virtual ~EnclosureVpdTable() = default;

  // ReadAll: indexes 1-32, each up to 3 tries; a failure whose status is
  // 0x0102 (no such enclosure), or a reader's -1 (the server or the link
  // failed, already told), ends the whole scan.
  void ReadAll(const PageReader &read);
  // ReadEnclosure: pages 1, 2, 3 of index. 0, -3 for a page of another code
  // or index, or the reader's failure.
  int ReadEnclosure(const PageReader &read, uint8_t index, int &firmware_status);

  std::array<EnclosureVpdRecord, 33> records{};
};

} // namespace san
