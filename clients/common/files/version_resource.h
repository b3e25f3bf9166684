// The executable's version resource as the clients read it: the
// translation entry, the product version string of that translation and
// the one version group of the running edition; and the stamp of that text
// in the settings file.
//
// Linux executables carry no resource; each client compiles its record in
// (its CompiledVersionResource) and tests build others.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "clients/platform/interaction.h"

namespace common {

// What the version resource answers.
struct VersionResource {
  bool present = false; // false: the resource cannot be read
  // "\VarFileInfo\Translation": pairs of little-endian u16 (language, code
  // page); fewer than four bytes: the query fails.
  std::vector<uint8_t> translation;
  // "\StringFileInfo\<translation>\ProductVersion" by translation text.
  std::map<std::string, std::string> product_versions;
};

// The translations whose strings are read: US English, neutral and
// Japanese, each with the Unicode code page.
inline constexpr const char *kKnownTranslations[] = {"040904b0", "000004b0", "041104b0"};

// ExtractVersionGroup: the product version string holds one "<digit>{...}"
// group per edition, the digit being '1' + edition. Scans the groups in
// order and gives the text of the first whose '{' follows that digit; a
// '{' at the very start has no digit before it and is passed over. Stops
// (none) at a '{' without a '}' after it, or when no '{' is left.
std::optional<std::string> ExtractVersionGroup(const std::string &product_version, uint8_t edition);

struct VersionReading {
  std::optional<std::string> text; // the product version text
  std::string failure;             // else the message, naming path
};

// ParseProductVersion: the text of the edition's group, or the message that
// ends the program: "unable to retrieve version information from <%s>" (no
// resource), "unable to convert Translation information from <%s>" (short
// translation), "Unknown language in Version_Info in <%s>" (a translation
// not in kKnownTranslations), "unable to convert version information from
// <%s>" (no string for it), "unable to extract project version information
// from <%s>" (no group of the edition).
VersionReading ParseProductVersion(const VersionResource &resource, const std::string &path, uint8_t edition);

// ProductVersionOrExit: the parsed text; on failure shows the message
// (OK, stop icon, caption) through ui and ends the program with exit
// status 1: the client never runs without a version text.
std::string ProductVersionOrExit(const VersionResource &resource, const std::string &path, uint8_t edition,
                                 plat::Interaction &ui, const std::string &caption);

// The settings file's stamp of the version that last ran it.
inline constexpr const char *kVersionStampSection = "PROGRAM_PARAMETER";
inline constexpr const char *kVersionStampKey = "VERSION";

// StampProgramVersion: writes version as the stamp unless the stamp (as
// far as a profile value of 259 characters holds it) already reads it; a
// read-only file is made writable for it. Nothing for an empty path.
// Returns 0, or the errno of the failed write (WriteProfileStringForced).
int StampProgramVersion(const std::string &settings_path, const std::string &version);

} // namespace common
