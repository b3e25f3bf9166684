// Controller and device attribute tables.
#include <cstring>
#include <iterator>

#include "protocol/controller_models.h"
#include "vxllib/hex_form.h"
#include "vxllib/vxl_names.h"

namespace vxl {

namespace {

// Scans from the front, so unlike the binary search in names_codes.cpp it does not need sorted
// rows; if a code appeared twice, the first row would win. Null tells the functions made by
// VXL_SMALL_TABLE to fall back to the hex form.
template <size_t N> const char *lookup(const NameRow (&rows)[N], uint32_t key) {
  for (const auto &row : rows)
    if (row.code == key) return row.name.data();
  return nullptr;
}

// Each table keeps its own per-thread buffer for the unknown-value form.
#define VXL_SMALL_TABLE(fn, key_expr, rows)                                                                            \
  const char *fn(uint32_t value) {                                                                                     \
    if (const char *text = lookup(rows, (key_expr))) return text;                                                      \
    thread_local char hex[12];                                                                                         \
    return detail::hex_form(hex, value);                                                                               \
  }

// The keys cover all four values that the mask in vxl_buswidthname can leave, so that function
// never reaches its hex form.
constexpr NameRow kBusWidth[] = {{0, " 8 Bits"}, {1, "16 Bits"}, {2, "32 Bits"}, {3, "64 Bits"}};
// The keys are bits 2 to 4 left in place, not shifted down, hence the steps of four. All eight
// possible values have a row.
constexpr NameRow kBusSpeed[] = {{0, "Async"},   {4, " 5 MHz"},  {8, " 8 MHz"},  {12, "10 MHz"},
                                 {16, "20 MHz"}, {20, "40 MHz"}, {24, "80 MHz"}, {28, "160 MHz"}};
// The codes have a gap from 12 to 15; a value there comes out as hex, 12 as "0C".
constexpr NameRow kOs[] = {{1, "SVR4/MP"}, {2, "SOLARIS"}, {3, "SCO"}, {4, "UW"},   {5, "AIX"},   {6, "NT"},
                           {7, "NW"},      {8, "OS2"},     {9, "BV"},  {10, "DOS"}, {11, "BIOS"}, {16, "WIN31"}};
constexpr NameRow kCabinet[] = {{1, "CR6"}, {2, "SCR1x"}, {3, "SAF-TE"}};
// Memory type: kind (value & 0xE0) in the high byte of the key, type (value & 0x1F) in the low.
constexpr NameRow kMemType[] = {
    {0x0001, "DRAM"},        {0x0002, "EDRAM"},        {0x0004, "SDRAM"},
    {0x4001, "PARITY DRAM"}, {0x4002, "PARITY EDRAM"}, {0x4004, "PARITY SDRAM"},
    {0x8001, "ECC DRAM"},    {0x8002, "ECC EDRAM"},    {0x8004, "ECC SDRAM"},
};
// Months count from 1, so a zero-based month must be raised by one before the call; 0 itself gives
// "00".
constexpr NameRow kMonth[] = {{1, "Jan"}, {2, "Feb"},  {3, "Mar"},  {4, "Apr"},  {5, "May"},  {6, "Jun"},
                              {7, "Jul"}, {8, "Aug"},  {9, "Sep"},  {10, "Oct"}, {11, "Nov"}, {12, "Dec"}};
// These are 128 and 129, not a C truth value: passing 0 or 1 gives "00" or "01".
constexpr NameRow kYesNo[] = {{128, "No"}, {129, "Yes"}};
constexpr NameRow kBusType[] = {{1, "EISA"}, {2, "MCA"}, {3, "PCI"}, {4, "VESA"}, {5, "ISA"}, {6, "SCSI"}};
// This table and kNewSysDevState number the same three words differently: CRITICAL is 4 here and 9
// there. A state must go to the function for its own numbering.
constexpr NameRow kSysDevState[] = {{3, "ONLINE"}, {4, "CRITICAL"}, {0xFF, "OFFLINE"}};
constexpr NameRow kNewSysDevState[] = {{1, "ONLINE"}, {8, "OFFLINE"}, {9, "CRITICAL"}};
// Mixing this table with kNewPhysDevState can give a believable but wrong word: 3 is ONLINE here
// and REBUILD there. Only RBCANCEL has the same code in both, 0x82 being 130.
constexpr NameRow kPhysDevState[] = {{0, "OFFLINE"}, {2, "REBUILD"}, {3, "ONLINE"}, {0x10, "HOTSPARE"}, {0x82, "RBCANCEL"}};
constexpr NameRow kNewPhysDevState[] = {{1, "ONLINE"}, {3, "REBUILD"}, {8, "OFFLINE"}, {33, "HOTSPARE"}, {130, "RBCANCEL"}};
// SCSI peripheral device types (SPC-3, INQUIRY byte 0 bits 0-4); 0xC7 is the host's own entry.
constexpr NameRow kDevType[] = {
    {0, "Disk"},      {1, "Tape"},    {2, "Printer"},        {3, "Processor"},      {4, "Worm Disk"},
    {5, "CD-ROM"},    {6, "Scanner"}, {7, "Optical Memory"}, {8, "Medium Changer"}, {9, "Communication Device"},
    {0xC7, "Host"},
};
constexpr NameRow kIntrMode[] = {{0, "EDGE"}, {1, "LEVEL"}};
// OEM vendor codes: 0 is the suite's own maker, 1-8 the firms that sell it under their names.
constexpr NameRow kOem[] = {{0, "KIV"},  {1, "OEM1"}, {2, "OEM2"}, {3, "OEM3"}, {4, "OEM4"},
                            {5, "OEM5"}, {6, "OEM6"}, {7, "OEM7"}, {8, "OEM8"}};

} // namespace

// The key expression serves the lookup alone, while the hex form shows the unmasked value. Width
// and speed can thus be read from one value: 0x0D gives key 1, "16 Bits", and key 12, "10 MHz".
// For the memory type, 0x84 becomes key 0x8004, "ECC SDRAM", while 0x24 becomes 0x2004, which has
// no row, and prints as "24".
VXL_SMALL_TABLE(vxl_buswidthname, value & 3, kBusWidth)
VXL_SMALL_TABLE(vxl_busspeedname, value & 0x1C, kBusSpeed)
VXL_SMALL_TABLE(vxl_osname, value, kOs)
VXL_SMALL_TABLE(vxl_cabinetname, value, kCabinet)
VXL_SMALL_TABLE(vxl_memtypename, ((value & 0xE0) << 8) | (value & 0x1F), kMemType)
VXL_SMALL_TABLE(vxl_monthname, value, kMonth)
VXL_SMALL_TABLE(vxl_yesno, value, kYesNo)
VXL_SMALL_TABLE(vxl_bustypename, value, kBusType)
VXL_SMALL_TABLE(vxl_sysdevstatename, value, kSysDevState)
VXL_SMALL_TABLE(vxl_nsysdevstatename, value, kNewSysDevState)
VXL_SMALL_TABLE(vxl_physdevstatename, value, kPhysDevState)
VXL_SMALL_TABLE(vxl_nphysdevstatename, value, kNewPhysDevState)
VXL_SMALL_TABLE(vxl_devtypename, value, kDevType)
VXL_SMALL_TABLE(vxl_intrmodename, value, kIntrMode)
VXL_SMALL_TABLE(vxl_oemname, value, kOem)
#undef VXL_SMALL_TABLE

const char *vxl_modelname(uint32_t value) {
  // The shared table's names are views into string literals, so NUL-terminated.
  if (auto name = proto::controller_model_name(value)) return name->data();
  // Used only for values that the shared model table does not know; the thread's next unknown
  // model overwrites it.
  thread_local char hex[12];
  return detail::hex_form(hex, value);
}

} // namespace vxl
