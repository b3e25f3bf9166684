// rukcl's editions: one executable serves five, chosen once at start-up
// from the name it was started under. The chosen row gives the product
// title (every caption and box), the About box's notice lines, the names
// of the settings and event log files, the alert prefix, the splash and
// the configuration wizard's name; the version text comes from the
// executable's version record.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "clients/common/files/version_resource.h"
#include "clients/platform/interaction.h"

namespace san {

struct BrandRecord {
  uint8_t code;             // the edition code, the row's index
  const char *exeBaseName;  // lower case, without extension
  const char *productTitle;
  const char *noticeLine;   // the About box's legal notice
  const char *filePrefix;   // a short name; nothing reads it
  const char *alertPrefix;  // starts every alert title; ends in a blank
  uint32_t showSplash;
  const char *wizardName;   // the configuration wizard in menus and captions
};

inline constexpr int kBrandCount = 5;
extern const std::array<BrandRecord, kBrandCount> kBrandRecords;

// What the chosen row gives for the whole run.
struct BrandValues {
  int edition = 0; // m_nEdition
  std::string exe_base_name = "rukcl";
  std::string product_title = "Zudavidu Manager Client";
  std::string notice_line;
  std::string base_notice_line; // row 0's, whatever row was chosen
  std::string alert_prefix = "Ruk Alert! ";
  std::string wizard_name = "Confyra";
  bool show_splash = true;
  std::string product_version;
  // "<install>/<base>.ini" and "<install>/<base>.log"; empty without an
  // install directory.
  std::string profile_path;
  std::string default_event_log;
};

// SelectBrandRow: the first row whose base name with ".exe" occurs in the
// lower-cased path (as invoked, with ".exe" added: Linux programs carry
// none); row 0 when none does.
int SelectBrandRow(const std::string &invoked_path);

// The version record compiled in: translation "040904b0" and the product
// version "1{v}2{v}3{v}4{v}5{v}" with the project's version v.
common::VersionResource CompiledVersionResource();

// ApplyBrandRecord: the row's values and the file names in install_dir;
// the product version is left to the caller.
BrandValues ApplyBrandRecord(int row, const std::string &install_dir);

// SelectBrandRecord: the row of the path, its version text and its values.
// A version record without the edition's version shows its message (stop
// icon) through ui and ends the program with status 1.
BrandValues SelectBrandRecord(const std::string &invoked_path, const std::string &install_dir,
                              plat::Interaction &ui,
                              const common::VersionResource &resource = CompiledVersionResource());

} // namespace san
