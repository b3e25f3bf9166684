// Status code texts.
#include <cstdio>
#include <iterator>

#include "vxllib/hex_form.h"
#include "vxllib/vxl_names.h"

namespace vxl {

namespace {

// Codes with one fixed text each. None of them lies inside a range of kFamilies, so searching this
// table first does not hide a family.
constexpr NameRow kSingle[] = {
    {0xF080, "Not super-user"},
    {0xF081, "Permission denied"},
    {0xF082, "No such file or directory"},
    {0xF083, "No such process"},
    {0xF084, "interrupted system call"},
    {0xF086, "Remote I/O error"},
    {0xF087, "Protocol error"},
    {0xF088, "No space left on device"},
    {0xF089, "No children"},
    {0xF08A, "No more processes"},
    {0xF08D, "device busy"},
    {0xF08E, "File exists"},
    {0xF091, "File table overflow"},
    {0xF092, "Connection timed out"},
    {0xF093, "Connection refused"},
    {0xF095, "not configured"},
    {0xF098, "new device failed"},
    {0xF099, "no such operation is active"},
    {0xF09C, "login is required"},
    {0xF0A0, "No such user exists"},
    {0xF0A1, "invalid password"},
};
static_assert(std::size(kSingle) == 21);

struct Family {
  uint32_t first, last; // inclusive
  const char *words;
};

// The ranges do not overlap, so at most one can match. Codes in the gaps between them, such as
// 0xF1A9, fall through to the hex form.
constexpr Family kFamilies[] = {
    {0xF0B0, 0xF0EB, "I/O error"},
    {0xF100, 0xF15B, "No such device"},
    {0xF180, 0xF1A8, "Not enough core"},
    {0xF1AA, 0xF1AD, "Illegal operation"},
    {0xF1B0, 0xF1CA, "Bad address"},
    {0xF1D0, 0xF1DE, "Invalid parameter in rpc area"},
    {0xF1E0, 0xF1EC, "Operating System call failed"},
    {0xF200, 0xF218, "Invalid argument"},
    {0xF220, 0xF230, "Feature is not implemented"},
    {0xF238, 0xF245, "There is no such activity"},
    {0xF250, 0xF265, "Data size is too big"},
    {0xF270, 0xF275, "Some devices may be dead"},
    {0xF278, 0xF27B, "Data size is too small"},
};
static_assert(std::size(kFamilies) == 13);

} // namespace

const char *vxl_errtext(uint32_t code) {
  for (const auto &row : kSingle)
    if (row.code == code) return row.name.data();
  // The longest words have 29 characters and no offset passes 0x5B, so a text needs at most 33
  // bytes with its blank, two digits and terminator. The next family code on the same thread
  // overwrites it.
  thread_local char family_text[48];
  for (const auto &f : kFamilies) {
    if (code >= f.first && code <= f.last) {
      // The number shown is the offset within the family, not the code: 0xF105 gives "No such
      // device 05".
      snprintf(family_text, sizeof family_text, "%s %02X", f.words, unsigned(code - f.first));
      return family_text;
    }
  }
  thread_local char hex[12];
  return detail::hex_form(hex, code);
}

} // namespace vxl
