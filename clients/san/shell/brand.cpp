/*
 * Decides which edition a run is and gathers that edition's values. The start path picks a table
 * row, the row picks the version text, and the row's fields are copied into a BrandValues. One
 * number serves as table index, edition code and version selector, so the three must stay in step.
 */
#include "clients/san/shell/brand.h"

#include <algorithm>
#include <cctype>

#ifndef KIV_PROJECT_VERSION
// Must be a string literal, since CompiledVersionResource joins it to its neighbours at compile
// time.
#define KIV_PROJECT_VERSION "0.0"
#endif

namespace san {

const std::array<BrandRecord, kBrandCount> kBrandRecords = {{
    {0, "rukcl", "Zudavidu Manager Client", "Copyright (C) the Zudavidu Manager Client authors.", "ZMC",
     "Ruk Alert! ", 1, "Confyra"},
    {1, "tsa1cl", "Tessarray Assistant", "Copyright (C) the Tessarray Assistant authors.", "TSA",
     "Tessarray Assistant Alert! ", 0, "Confyra Guide"},
    {2, "ruktescl", "Zudavidu Manager Teskar Client", "Copyright (C) the Zudavidu Manager Teskar Client authors.",
     "ZMT", "RukTes Alert! ", 1, "Confyra"},
    {3, "qeltcl", "Sorvane Tavmor", "Copyright (C) the Sorvane Tavmor authors.", "STV", "Sorvane Tavmor Alert! ", 1,
     "Confyra"},
    {4, "zdqcl", "Brightmoor Management", "Copyright (C) the Brightmoor Management authors.", "BMM", "ZDQ Alert! ",
     0, "Confyra"},
}};

int SelectBrandRow(const std::string &invoked_path) {
  // The whole path is searched: "/opt/TSA1CL" becomes "/opt/tsa1cl.exe" and gives 1.
  // "ruktescl.exe" does not contain "rukcl.exe", so row 0 does not catch it.
  std::string lower = invoked_path + ".exe";
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  for (const BrandRecord &row : kBrandRecords)
    if (lower.find(std::string(row.exeBaseName) + ".exe") != std::string::npos) return row.code;
  return 0;
}

common::VersionResource CompiledVersionResource() {
  common::VersionResource r;
  r.present = true;
  r.translation = {0x09, 0x04, 0xb0, 0x04}; // language 0x0409, code page 0x04b0
  std::string versions;
  for (int edition = 0; edition < kBrandCount; ++edition)
    versions += std::to_string(edition + 1) + "{" KIV_PROJECT_VERSION "}";
  // The key is the translation above as text, language first; the bytes there are stored low byte
  // first, 0x09 0x04 for 0409.
  r.product_versions["040904b0"] = versions;
  return r;
}

BrandValues ApplyBrandRecord(int row, const std::string &install_dir) {
  // row must be 0 to 4, as the index is not checked.
  const BrandRecord &r = kBrandRecords[size_t(row)];
  BrandValues v;
  v.edition = r.code;
  v.exe_base_name = r.exeBaseName;
  v.product_title = r.productTitle;
  v.notice_line = r.noticeLine;
  v.base_notice_line = kBrandRecords[0].noticeLine;
  v.alert_prefix = r.alertPrefix;
  v.wizard_name = r.wizardName;
  v.show_splash = r.showSplash != 0;
  // Row 1 in "/opt/z" gives "/opt/z/tsa1cl.ini"; without the test an empty directory would give
  // "/tsa1cl.ini" in the root.
  if (!install_dir.empty()) {
    v.profile_path = install_dir + "/" + r.exeBaseName + ".ini";
    v.default_event_log = install_dir + "/" + r.exeBaseName + ".log";
  }
  return v;
}

BrandValues SelectBrandRecord(const std::string &invoked_path, const std::string &install_dir,
                              plat::Interaction &ui, const common::VersionResource &resource) {
  const int row = SelectBrandRow(invoked_path);
  const std::string version = common::ProductVersionOrExit(resource, invoked_path, uint8_t(row), ui,
                                                           kBrandRecords[size_t(row)].exeBaseName);
  BrandValues v = ApplyBrandRecord(row, install_dir);
  v.product_version = version;
  return v;
}

} // namespace san
