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

std::optional<QrcDataField> qrc_data_field(uint32_t code) {
  for (const auto &row : kDataCarrying)
    if (code >= row.first && code <= row.last) return row.field;
  return std::nullopt;
}

} // namespace proto
