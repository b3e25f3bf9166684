// The LUN mapping page of controllers below firmware number 1379 without
// windows: its table of LUNs (drive 0-7 by port), the ports it shows, its
// default tables, the conversions to and from the LUN map image, the
// drop-down lists' contents and the checks of its Apply.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "clients/san/engine/lun_map_image.h"

namespace san {

inline constexpr int kLunTableDrives = 8;
inline constexpr int kNoLun = -1;
inline constexpr int kLunTablePorts = 4;

// The controller the page maps for.
struct LunPageController {
  int type_code = 0;
  bool duplex = false; // capability bit 2
  int link_type = 0;
  // Type 104 with the duplex flag: C0P0 takes the even drives, C1P1 the odd.
  bool Restricted() const { return type_code == 104 && duplex; }
  // The ports shown (bit p for port entry p).
  uint8_t PortMask() const;
};

enum class LunDefault { Sequential = 0, ClearAll = 1, Restricted = 2 };
enum class LunCheck { Ok, NoLunZero, MoreThanOnePort };

class LunTable {
public:
  LunTable() { Clear(); }
  int Lun(int port, int drive) const { return lun_[size_t(port)][size_t(drive)]; }
  void Set(int port, int drive, int lun) { lun_[size_t(port)][size_t(drive)] = lun; }
  void Clear();
  // The default of kind over the planned drives (bounded at 8).
  void Default(LunDefault kind, int planned);
  // From image: drives below previous (lowered to planned) keep the
  // image's LUNs, later planned drives get the lowest free one (on a
  // restricted controller only the even drives on C0P0 and the odd on C1P1;
  // the middle ports stay unmapped). LUNs above 7 are ignored.
  void FromImage(const LunMapImage &image, const LunPageController &c, int planned, int &previous);
  // Into image (starting from base): mapped entries of the mask's ports get
  // 0x90 and their LUN; the others lose 0x80 and 0x10 and their host list.
  void ToImage(LunMapImage &image, const LunMapImage &base, uint8_t port_mask) const;
  // The list of drive's cell on port: its texts in order ("0".."7", then
  // "None") and the index selected.
  struct Choices {
    std::vector<std::string> items;
    int selected = 0;
  };
  Choices ListFor(int port, int drive, int planned) const;
  // A cell's choice (kNoLun for "None").
  void Choose(int port, int drive, int lun) { Set(port, drive, lun); }
  // Apply's checks over the planned drives.
  LunCheck Check(const LunPageController &c, int planned) const;

private:
  std::array<std::array<int, kLunTableDrives>, kLunTablePorts> lun_{};
};

// The planned count the page works with: at most 8 drives.
int LunPagePlanned(int planned);

} // namespace san
