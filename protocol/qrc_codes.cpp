#include "protocol/qrc_codes.h"

namespace proto {

namespace {

struct DataRow {
  uint32_t first, last; // an inclusive range of codes
  QrcDataField field;
};

constexpr DataRow kDataCarrying[] = {
    {QRCIOC_USER_CMD, QRCIOC_USER_CMD, {32, 4, 8}},
    {QRCIOC_ENABLECTLPERFTRACE, QRCIOC_FIRSTPERFTRACEDATA, {52, 4, 8}},
    {QRCIOC_OSI_CDB, QRCIOC_OSI_CDB, {112, 4, 8}},
    {QRCIOC_USER_CDB, QRCIOC_USER_CDB, {112, 4, 8}},
    {QRCIOC_HBAIOCTL, QRCIOC_HBAIOCTL, {32, 20, 24}},
    {QRCIOC_USER_NCMD, QRCIOC_USER_NCMD, {100, 4, 20}},
};

// The record sizes in the table must agree with the sizes the codes carry.
constexpr bool sizes_agree() {
  for (const auto &row : kDataCarrying)
    for (uint32_t c = row.first; c <= row.last; ++c)
      if (qrc_record_size(c) != row.field.record_size) return false;
  return true;
}
static_assert(sizes_agree());

} // namespace

bool qrc_code_only_reads(uint32_t code) {
  static constexpr uint32_t kReads[] = {
      QRCIOC_GET_DRIVER_VERSION, QRCIOC_GETSYSINFO, QRCIOC_GETEVENT, QRCIOC_GETEVENTWAIT, QRCIOC_GETBADBLOCK,
      QRCIOC_GETREQSENSE, QRCIOC_GETCTLPHYSDEVSTAT, QRCIOC_GETCHANPHYSDEVSTAT, QRCIOC_GETCTLSYSDEVSTAT,
      QRCIOC_GETLOGDEVSTAT, QRCIOC_GETLOGDEVSTATBYINX, QRCIOC_GETLOGDEVINFOVALID, QRCIOC_GETPHYSDEVSTAT,
      QRCIOC_GETPHYSDEVSTATBYINX, QRCIOC_GETCABINETSTAT, QRCIOC_GETPHYSDEVINFOVALID, QRCIOC_GET_CONTROLLER_INFO,
      VQRCIOC_GETCONTROLLERINFO,
      // Reads a page of the performance trace; changes nothing on the controller.
      QRCIOC_GETPERFTRACEDATA,
      // 'M' group codes without names; kivdrvd answers them with 0xF224.
      0x21004D0C, 0x60104D0B, 0x61004D1E, 0x61004D1F, 0x61F84D20,
  };
  for (uint32_t read : kReads)
    if (code == read) return true;
  return false;
}

std::optional<QrcDataField> qrc_data_field(uint32_t code) {
  for (const auto &row : kDataCarrying)
    if (code >= row.first && code <= row.last) return row.field;
  return std::nullopt;
}

} // namespace proto
