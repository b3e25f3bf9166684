/*
 * Builds display texts: numbers with a unit, strings cut out of fixed-width fields, and messages
 * looked up by id. The proceed question sits on top of the lookup, with LoadProceedQuestion
 * passing the loaded text through AppendProceedQuestion. The string table is the one piece of data
 * the functions share, and nothing changes it after start-up. Table texts come back as stored, so
 * whoever loads 3000 or 3001 still has to fill in the %d.
 */
#include "clients/host/shell/ui_text.h"

#include <cstring>
#include <map>

namespace host {
namespace {

constexpr size_t kFixedFieldMax = 255; // the field is read into a 256-byte buffer

// The value is neither scaled nor range-checked: 2048 with " KB" gives "2048 KB", and the unit
// brings its own leading space.
std::string WithUnit(unsigned value, const char *unit) { return std::to_string(value) + unit; }

// The string table: texts that windows load by id.
const std::map<int, const char *> kStringTable = {
    {3000, "Initialize Status (Controller-%d)"},
    {3001, "Background Initialize Status (Controller-%d)"},
    {3020, "Rebuild will be cancelled."},
    {3021, "Consistency check will be cancelled."},
    {3022, "The selected device is smaller than the members of the configured disk arrays: it cannot replace "
           "every failed member."},
    {3025, "Failed to set the device as a hot spare."},
    {3026, "Device has been set as a hot spare."},
    {3027, "Failed to set the device offline."},
    {3028, "Device has been set offline."},
    {3029, "Failed to set the device online."},
    {3030, "Device has been set online."},
    {3042, "Failed to make the device ready"},
    {3043, "Device has been set ready"},
    {3031, "Restore consistency if errors are found during the consistency check?"},
    {3032, "Failed to cancel a rebuild or consistency check.  Process will continue in the background."},
    {3033, "Consistency check was cancelled on"},
    {3034, "Consistency check has failed on"},
    {3035, "Consistency check has completed on"},
    {3036, "Consistency check has failed due to errors on"},
    {3037, "Rebuild has failed on"},
    {3038, "Rebuild was cancelled on"},
    {3039, "Rebuild has completed on"},
    {3040, "See error table."},
    {3041, "due to errors on source drive.  See error table"},
    {3008, "Auto/Assisted Configuration does not support the clustering configuration."},
    {3010, "Data striping, no fault tolerance (RAID 0)"},
    {3011, "No data striping, no fault tolerance (JBOD)"},
    {3012, "Parity error correction (RAID 5, RAID 3)"},
    {3013, "Fully redundant drives (RAID 1, RAID 0+1)"},
    {62205, "Background initialiation is supported by the controller.\nBy selecting \"No\", the drives will be "
            "automatically initialized in the background.\nBy selecting \"Yes\", foreground initialization will be "
            "done.\n\nAre you sure you want to do foreground initialization?"},
};

} // namespace

std::string FormatKilobytes(unsigned value) { return WithUnit(value, " KB"); }
std::string FormatMegabytes(unsigned value) { return WithUnit(value, " MB"); }
std::string FormatBytes(unsigned value) { return WithUnit(value, " Bytes"); }
std::string FormatPercent(unsigned value) { return WithUnit(value, "%"); }

const char *YesNoText(int flag) { return flag ? "Yes" : "No"; }

std::string FixedFieldToString(const uint8_t *bytes, size_t n) {
  if (n > kFixedFieldMax) n = kFixedFieldMax;
  const char *text = reinterpret_cast<const char *>(bytes);
  // strnlen stops at n, so a field that fills its whole width without a zero byte is not read past
  // its end. Eight bytes starting "AB" and a zero give "AB"; 300 bytes without a zero give the
  // first 255.
  return std::string(text, strnlen(text, n));
}

std::string AppendProceedQuestion(const std::string &text) { return text + "\n\nDo you want to proceed?"; }

// For an id the table lacks, the result is the bare question with its two leading line breaks.
std::string LoadProceedQuestion(int string_id) { return AppendProceedQuestion(LoadHostString(string_id)); }

// The table is built during static initialization, so a static initializer in another source file
// must not call this.
std::string LoadHostString(int string_id) {
  auto it = kStringTable.find(string_id);
  return it == kStringTable.end() ? std::string() : it->second;
}

} // namespace host
