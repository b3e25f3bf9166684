/*
 * Finds the version text of one edition in a version resource and stamps it into the settings
 * file. ParseProductVersion goes step by step from resource to translation, string and group, and
 * returns the message of the first step that fails. ProductVersionOrExit turns such a failure into
 * a box and the end of the program.
 */
#include "clients/common/files/version_resource.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "clients/common/files/profile_forced.h"
#include "clients/platform/profile.h"

namespace common {
namespace {

constexpr size_t kProfileValueLimit = 260; // with the terminator

std::string Message(const char *format, const std::string &path) {
  std::string text = format;
  // The format must contain "%s": replace throws when find returns npos.
  text.replace(text.find("%s"), 2, path);
  return text;
}

} // namespace

std::optional<std::string> ExtractVersionGroup(const std::string &product_version, uint8_t edition) {
  // Edition 0 looks for '1', edition 8 for '9'.
  const char digit = char('1' + edition);
  size_t pos = 0;
  for (;;) {
    size_t open = product_version.find('{', pos);
    if (open == std::string::npos) return std::nullopt;
    size_t close = product_version.find('}', open + 1);
    if (close == std::string::npos) return std::nullopt;
    // With "1{a}2{b}" and edition 1, the first group has '1' before its brace and is skipped; the
    // second has '2' and gives "b".
    if (open > 0 && product_version[open - 1] == digit) return product_version.substr(open + 1, close - open - 1);
    pos = close + 1;
  }
}

VersionReading ParseProductVersion(const VersionResource &resource, const std::string &path, uint8_t edition) {
  if (!resource.present) return {std::nullopt, Message("unable to retrieve version information from <%s>", path)};
  // The translation query answers at least one 4-byte entry.
  if (resource.translation.size() < 4)
    return {std::nullopt, Message("unable to convert Translation information from <%s>", path)};
  const auto &t = resource.translation;
  char language[9];
  // The bytes 09 04 b0 04 give "040904b0". Only the first entry is used, and the digits must be
  // lower case to match kKnownTranslations and the map's keys.
  std::snprintf(language, sizeof language, "%02x%02x%02x%02x", t[1], t[0], t[3], t[2]);
  if (std::none_of(std::begin(kKnownTranslations), std::end(kKnownTranslations),
                   [&](const char *known) { return std::string(known) == language; }))
    return {std::nullopt, Message("Unknown language in Version_Info in <%s>", path)};
  auto version = resource.product_versions.find(language);
  if (version == resource.product_versions.end())
    return {std::nullopt, Message("unable to convert version information from <%s>", path)};
  auto text = ExtractVersionGroup(version->second, edition);
  if (!text) return {std::nullopt, Message("unable to extract project version information from <%s>", path)};
  return {text, {}};
}

std::string ProductVersionOrExit(const VersionResource &resource, const std::string &path, uint8_t edition,
                                 plat::Interaction &ui, const std::string &caption) {
  VersionReading reading = ParseProductVersion(resource, path, edition);
  if (reading.text) return *reading.text;
  plat::BoxRequest box;
  box.text = reading.failure;
  box.caption = caption;
  box.icon = plat::BoxIcon::Error;
  ui.ShowBox(box);
  // std::exit does not unwind the stack, so destructors of the callers' local objects do not run.
  std::exit(1);
}

int StampProgramVersion(const std::string &settings_path, const std::string &version) {
  if (settings_path.empty()) return 0;
  std::string stamped = plat::GetProfileString(settings_path, kVersionStampSection, kVersionStampKey, "");
  // A version longer than 259 characters never equals the cut stamp, so it is written at every
  // call.
  if (stamped.size() > kProfileValueLimit - 1) stamped.resize(kProfileValueLimit - 1);
  // An empty stamp counts as missing and is written even when version is empty too.
  if (!stamped.empty() && stamped == version) return 0;
  return WriteProfileStringForced(kVersionStampSection, kVersionStampKey, version, settings_path);
}

} // namespace common
