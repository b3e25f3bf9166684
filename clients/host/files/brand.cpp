/*
 * Works out, once at start-up, which brand row the client runs under and keeps the result in
 * namespace-level variables that the getters hand out by reference. SelectBrand drives it: it
 * matches the executable path against the table, has the product version read, then copies the row
 * and builds the file names. Nothing here takes a lock, so the setting calls must finish before
 * other threads read.
 */
#include "clients/host/files/brand.h"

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
  if (!install_dir) return {};
  const std::string stem = *install_dir + "/" + base_name;
  return {stem + ".ini", stem + ".log", stem + ".bbd", stem + ".rsd", stem + ".kef"};
}

VersionResource CompiledVersionResource() {
  VersionResource r;
  r.present = true;
  // Two little-endian 16-bit words. Written as hexadecimal digits in this order they form the key
  // "040904b0" of the next line, so both must change together.
  r.translation = {0x09, 0x04, 0xb0, 0x04}; // language 0x0409, code page 0x04b0
  r.product_versions["040904b0"] = "1{5.00-13}";
  return r;
}

void ReadProductVersion(const std::string &path, uint8_t brand_code, const VersionResource &resource,
                        plat::Interaction &ui) {
  g_product_version = common::ProductVersionOrExit(resource, path, brand_code, ui, kClientBaseName);
}

void ApplyBrand(const BrandRecord &row, const std::optional<std::string> &install_dir) {
  g_brand = BrandValues{row.base_name, row.product_title, row.notice, row.alert_prefix, row.splash, row.wizard_name, row.code};
  g_file_names = ClientFileNamesFor(install_dir, row.base_name);
}

int SelectBrand(const std::string &executable_path, const std::optional<std::string> &install_dir,
                plat::Interaction &ui, const VersionResource &resource) {
  std::string lower = executable_path;
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 0x7F can be.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  const std::string last = LastComponent(lower);
  const BrandRecord *row = &kBrandTable[0];
  for (const auto &candidate : kBrandTable) {
    const std::string base = candidate.base_name;
    // Only the path is lower-cased, so a base name in the table must be lower case to match.
    // "/opt/Kiv2CL.exe" passes the first test, "/opt/kiv2cl" the second.
    if (lower.find(base + ".exe") != std::string::npos || last == base) {
      row = &candidate;
      break;
    }
  }
  // Comes before ApplyBrand: when the version cannot be read the program ends here, with no brand
  // values or file names set.
  ReadProductVersion(executable_path, row->code, resource, ui);
  ApplyBrand(*row, install_dir);
  return row->code;
}

std::string ExecutablePath() {
  std::error_code ec;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) return {};
  if (path.size() > 259) path.resize(259);
  return path;
}

} // namespace host
