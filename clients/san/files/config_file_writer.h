// The configuration file (".ucf") of the current controller: the header
// line, then hexadecimal sections. FSI mode: the configuration record
// stream of group 0 ("BeginNewHexConfig", its valid length in the begin
// line), the LUN map ("BeginNewHexLunmap", 4608 bytes) and the parameter
// block ("BeginHexControllerParameters", 128). Otherwise: the
// configuration image ("BeginHexConfig", 4468 bytes for family 2, else
// 4660), the LUN map ("BeginHexLunmap") and the essential configuration
// information ("BeginHexEssentialConfigInfo", 3068). A section's bytes go
// 16 to a line, each as a separator (TAB first, then blanks) and two
// upper-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "clients/san/files/config_file_text.h"

namespace san {

class CServerConnection;
class ConfigEngine;

inline constexpr char kUcfHeaderWord[] = "ZudaviduManager";
inline constexpr char kFsiModeWord[] = "FSIConfig";
inline constexpr char kOldModeWord[] = "NonFSIConfig";
inline constexpr size_t kGroupStreamLimit = 12288; // bytes of group 0 the file keeps
inline constexpr size_t kEssentialInfoSize = 3068;

// The image length of a configuration family.
constexpr size_t ConfigImageLength(int family) { return family == 2 ? 4468 : 4660; }

// The header line of both files for a save at wall_seconds.
std::string ConfigFileHeader(bool fsi, int64_t wall_seconds);

// One section: " <begin line>", the data lines, " <end word>".
void WriteHexSection(ConfigText &out, const std::string &begin_line, const char *end_word,
                     std::span<const uint8_t> bytes);

// What WriteConfigurationHex wrote: a section whose data could not be
// read is left out whole.
struct HexSections {
  bool configuration = false;
  bool lun_map = false;
  bool last = false; // the parameter block (FSI) or the essential configuration information
  size_t valid_bytes = 0;
  // Every section Open Configuration needs is there (FSI: all three; older
  // controllers: the image and the LUN map).
  bool Restorable(bool fsi) const { return configuration && lun_map && (last || !fsi); }
};

// WriteConfigurationHex: the sections of the current mode, each read from
// controller (the connection's current controller) as it stands; the
// engine's own tables and maps are left alone.
HexSections WriteConfigurationHex(CServerConnection &connection, ConfigEngine &engine, uint8_t controller,
                                  ConfigText &out);

} // namespace san
