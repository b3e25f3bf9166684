// kiv2cl's start-up values: the brand row, the product version text from
// the version resource and the file names in the install directory. They
// are set once, before anything reads them, and read on any thread after.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "clients/common/files/version_resource.h"
#include "clients/platform/interaction.h"

namespace host {

// The executable's base name; it names the client's files.
constexpr const char *kClientBaseName = "kiv2cl";

struct BrandRecord {
  uint8_t code;
  const char *base_name;
  const char *product_title;
  const char *notice;       // the legal notice line of the About box
  const char *alert_prefix; // starts alert texts; ends in a blank
  int splash;
  const char *wizard_name;
};

// The host client has one row.
extern const std::array<BrandRecord, 1> kBrandTable;

struct BrandValues {
  std::string base_name, product_title, notice, alert_prefix;
  int splash = 0;
  std::string wizard_name;
  uint8_t code = 0; // the row's brand code
};

// The install directory D and the base name B give D/B.ini and so on; all
// are empty while the install directory is unknown.
struct ClientFileNames {
  std::string settings;            // .ini
  std::string event_log;           // .log
  std::string bad_block_table;     // .bbd
  std::string request_sense_table; // .rsd
  std::string event_definitions;   // .kef
};

const BrandValues &GetBrandValues();
const std::string &GetProductVersionText();
const ClientFileNames &GetClientFileNames();

// ClientFileNamesFor: the names in install_dir, all empty when it is none.
ClientFileNames ClientFileNamesFor(const std::optional<std::string> &install_dir, const std::string &base_name);

using common::VersionReading;
using common::VersionResource;

// US English, Unicode code page ("040904b0"), product version "1{5.00-13}".
VersionResource CompiledVersionResource();

using common::ExtractVersionGroup;
using common::ParseProductVersion;

// ReadProductVersion: sets the product version text. On failure shows the
// message (OK, error icon) through ui and ends the program with exit code 1.
void ReadProductVersion(const std::string &path, uint8_t brand_code, const VersionResource &resource,
                        plat::Interaction &ui);

// ApplyBrand: copies row into the brand values and builds the file names.
void ApplyBrand(const BrandRecord &row, const std::optional<std::string> &install_dir);

// SelectBrand: the first row whose base name with ".exe" occurs in the
// lower-cased executable path, or whose base name is the path's last
// component; row 0 when none. Reads the product version (which may end the
// program, see above), applies the row and returns its brand code.
int SelectBrand(const std::string &executable_path, const std::optional<std::string> &install_dir,
                plat::Interaction &ui, const VersionResource &resource = CompiledVersionResource());

// The running program's path (at most 259 characters), empty when unknown.
std::string ExecutablePath();

} // namespace host
