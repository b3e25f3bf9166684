/*
 * Chooses the brand row from the executable's path, reads that brand's version text from the
 * version resource and derives the client's file names. SelectBrand drives the whole path: it
 * picks a row, lets ReadProductVersion store the version text, and then has ApplyBrand fill the
 * brand values and file names. The getters return references to these file-level objects, which
 * hold only their initial values until SelectBrand has run. A version that cannot be read ends the
 * program before any brand is applied.
 */
#include "clients/host/shell/brand.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace host {
namespace {

BrandValues g_brand;
std::string g_product_version;
ClientFileNames g_file_names;

// Translations whose strings the reading accepts: US English, neutral and
// Japanese, each with the Unicode code page.
constexpr const char *kKnownTranslations[] = {"040904b0", "000004b0", "041104b0"};

// Puts the path in place of the first "%s" as plain text, so percent signs in a path do no harm.
// The format must contain "%s": without it find gives npos and replace throws std::out_of_range.
std::string Message(const char *format, const std::string &path) {
  std::string text = format;
  text.replace(text.find("%s"), 2, path);
  return text;
}

std::string LastComponent(const std::string &path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

const std::array<BrandRecord, 1> kBrandTable = {{
    {0, kClientBaseName, "Kiv Manager", "Copyright (C) the Kiv Manager authors.", "Kiv Alert! ", 1, "Confyra"},
}};

const BrandValues &GetBrandValues() { return g_brand; }
const std::string &GetProductVersionText() { return g_product_version; }
const ClientFileNames &GetClientFileNames() { return g_file_names; }

ClientFileNames ClientFileNamesFor(const std::optional<std::string> &install_dir, const std::string &base_name) {
  // Without an install directory all five names stay empty. Otherwise they share one stem, and
  // their order here must match the field order of ClientFileNames.
  if (!install_dir) return {};
  const std::string stem = *install_dir + "/" + base_name;
  return {stem + ".ini", stem + ".log", stem + ".bbd", stem + ".rsd", stem + ".kef"};
}

VersionResource CompiledVersionResource() {
  VersionResource r;
  r.present = true;
  r.translation = {0x09, 0x04, 0xb0, 0x04}; // language 0x0409, code page 0x04b0
  r.product_versions["040904b0"] = "1{5.00-13}";
  return r;
}

// Looks for the "{...}" group whose brace directly follows the brand's digit, which is the code
// plus one. With code 0 the digit is '1', so "1{5.00-13}" gives "5.00-13". Groups of other brands
// are stepped over, and a missing or unclosed brace gives nullopt.
std::optional<std::string> ExtractVersionGroup(const std::string &product_version, uint8_t brand_code) {
  const char digit = char('1' + brand_code);
  size_t pos = 0;
  for (;;) {
    size_t open = product_version.find('{', pos);
    if (open == std::string::npos) return std::nullopt;
    size_t close = product_version.find('}', open + 1);
    if (close == std::string::npos) return std::nullopt;
    if (open > 0 && product_version[open - 1] == digit) return product_version.substr(open + 1, close - open - 1);
    pos = close + 1;
  }
}

VersionReading ParseProductVersion(const VersionResource &resource, const std::string &path, uint8_t brand_code) {
  if (!resource.present) return {std::nullopt, Message("unable to retrieve version information from <%s>", path)};
  // The translation query answers at least one 4-byte entry.
  if (resource.translation.size() < 4)
    return {std::nullopt, Message("unable to convert Translation information from <%s>", path)};
  const auto &t = resource.translation;
  char language[9];
  // The entry holds two little-endian words, so the bytes of each are swapped: 09 04 b0 04 becomes
  // "040904b0". That is eight digits and the terminator, hence the nine characters. The text is
  // also the key into product_versions, whose keys must use lower-case hex.
  std::snprintf(language, sizeof language, "%02x%02x%02x%02x", t[1], t[0], t[3], t[2]);
  if (std::none_of(std::begin(kKnownTranslations), std::end(kKnownTranslations),
                   [&](const char *known) { return std::string(known) == language; }))
    return {std::nullopt, Message("Unknown language in Version_Info in <%s>", path)};
  auto version = resource.product_versions.find(language);
  if (version == resource.product_versions.end())
    return {std::nullopt, Message("unable to convert version information from <%s>", path)};
  auto text = ExtractVersionGroup(version->second, brand_code);
  if (!text) return {std::nullopt, Message("unable to extract project version information from <%s>", path)};
  return {text, {}};
}

void ReadProductVersion(const std::string &path, uint8_t brand_code, const VersionResource &resource,
                        plat::Interaction &ui) {
  VersionReading reading = ParseProductVersion(resource, path, brand_code);
  if (!reading.text) {
    plat::BoxRequest box;
    box.text = reading.failure;
    // The brand values are not applied yet at this point, so the caption comes from the constant.
    box.caption = kClientBaseName;
    box.icon = plat::BoxIcon::Error;
    ui.ShowBox(box);
    std::exit(1);
  }
  g_product_version = *reading.text;
}

void ApplyBrand(const BrandRecord &row, const std::optional<std::string> &install_dir) {
  g_brand = BrandValues{row.base_name, row.product_title, row.notice, row.alert_prefix, row.splash, row.wizard_name};
  g_file_names = ClientFileNamesFor(install_dir, row.base_name);
}

int SelectBrand(const std::string &executable_path, const std::optional<std::string> &install_dir,
                plat::Interaction &ui, const VersionResource &resource) {
  std::string lower = executable_path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  const std::string last = LastComponent(lower);
  // The first row is the fallback when no base name matches, so the table must not be empty.
  const BrandRecord *row = &kBrandTable[0];
  for (const auto &candidate : kBrandTable) {
    const std::string base = candidate.base_name;
    // Only the path has been lowered, so a row's base_name must be lower case to match. The second
    // test accepts a program file without the ".exe" ending.
    if (lower.find(base + ".exe") != std::string::npos || last == base) {
      row = &candidate;
      break;
    }
  }
  ReadProductVersion(executable_path, row->code, resource, ui);
  ApplyBrand(*row, install_dir);
  return row->code;
}

std::string ExecutablePath() {
  std::error_code ec;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  // A link that cannot be read gives an empty path, which matches no row in SelectBrand.
  if (ec) return {};
  if (path.size() > 259) path.resize(259);
  return path;
}

} // namespace host
