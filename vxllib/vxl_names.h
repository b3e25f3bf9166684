// Name and text tables: the words for the numbers that travel between the
// programs of the suite (status codes, client commands, driver requests,
// controller events and a few controller and device attributes).
//
// Each lookup takes a number and returns a text. A number that a table does
// not know gives its upper-case hexadecimal form, at least two digits
// ("%02X"), written into a buffer of that table that belongs to the calling
// thread and stays valid until the same thread calls the same table again.
// Texts of known numbers are constants. None of these can fail.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vxl {

struct NameRow {
  uint32_t code;
  std::string_view name;
};

// Status codes (0xF080-0xF27B): 21 single codes with their own text and
// thirteen families, whose text is the family's words, a blank and the
// distance from the family base as two hex digits ("Operating System call
// failed 06" is 0xF1E6). Every other value (0xF1A9 among them) gives the
// hexadecimal form.
const char *vxl_errtext(uint32_t code);

// Client command names (`KIVS_` codes 1-48). Bit 7 is ignored, so a reply
// code names its request; every other value, 49 included, gives the hex
// form of the value as given.
const char *vxl_cmdname(uint32_t code);

// Driver request names: the 50 `QRCIOC_`/`VQRCIOC_` codes of the table.
// Other codes (also ones the daemon serves) give the hex form.
const char *vxl_ioctlname(uint32_t code);

// Controller event names (`VXLEV_`, 253 codes from 1 to 944).
const char *vxl_eventname(uint32_t code);

// True for the events that carry request-sense data: 28
// (VXLEV_PHYSDEV_REQSENSE) and 29.
bool vxl_issenseevent(uint32_t code);

// The rows behind vxl_cmdname, vxl_ioctlname and vxl_eventname, in
// ascending code order, for code that walks every name.
std::span<const NameRow> vxl_cmdnames();
std::span<const NameRow> vxl_ioctlnames();
std::span<const NameRow> vxl_eventnames();

// Controller and device attributes. Each masks as noted, then looks the
// value up; an unknown value gives the hex form of the value as passed.
const char *vxl_buswidthname(uint32_t value);    // value & 3: " 8 Bits" ... "64 Bits"
const char *vxl_busspeedname(uint32_t value);    // value & 0x1C: "Async", " 5 MHz" ... "160 MHz"
const char *vxl_osname(uint32_t value);          // 1 "SVR4/MP" ... 16 "WIN31"
const char *vxl_cabinetname(uint32_t value);     // 1 "CR6", 2 "SCR1x", 3 "SAF-TE"
const char *vxl_memtypename(uint32_t value);     // kind value & 0xE0 (0, 0x40 parity, 0x80 ECC), type value & 0x1F
const char *vxl_monthname(uint32_t value);       // 1 "Jan" ... 12 "Dec"
const char *vxl_yesno(uint32_t value);           // 128 "No", 129 "Yes"
const char *vxl_bustypename(uint32_t value);     // 1 "EISA" ... 6 "SCSI"
const char *vxl_sysdevstatename(uint32_t value); // old-interface logical drive state: 3, 4, 0xFF
const char *vxl_nsysdevstatename(uint32_t value); // new-interface logical drive state: 1, 8, 9
const char *vxl_physdevstatename(uint32_t value); // old-interface device state: 0, 2, 3, 0x10, 0x82
const char *vxl_nphysdevstatename(uint32_t value); // new-interface device state: 1, 3, 8, 33, 130
const char *vxl_devtypename(uint32_t value);     // SCSI peripheral device type (SPC-3 table 6), 0xC7 "Host"
const char *vxl_intrmodename(uint32_t value);    // 0 "EDGE", 1 "LEVEL"
const char *vxl_modelname(uint32_t value);       // controller type code -> model name (protocol/controller_models.h)
const char *vxl_oemname(uint32_t value);         // OEM vendor code 0-8 -> short firm name

// Reports the failure of the last driver request on the report stream
// (vxl_setreport) and returns vxl_errno:
//   "<program> : "
//   " <strerror(errno)>\n KIV driver may not be present\n"   (when errno is set)
//   "ioctl <vxl_ioctlname(last code)> failed, vxl_errno=%02X (<vxl_errtext>)\n"
// With no report stream nothing is written.
uint16_t vxl_ioctlfail();
// The same report, then the program ends with exit status 37.
[[noreturn]] void vxl_ioctlfatal();
inline constexpr int kDriverMissingExit = 37;

} // namespace vxl
