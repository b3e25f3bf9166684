/*
 * Starts from the defaults of PlatformSettings and overrides them key by key from the profile
 * file, so each setting falls back on its own.
 */
#include "clients/platform/platform_settings.h"

#include "clients/platform/profile.h"

namespace plat {
namespace {

// GetProfileInt gives 0 for text that is no number, so "abc", "0" and "-5" all give fallback,
// while "15s" gives 15.
long PositiveOr(const std::string &file, const char *key, long fallback, const char *section = "MAIL") {
  int v = GetProfileInt(file, section, key, int(fallback));
  return v > 0 ? v : fallback;
}

} // namespace

PlatformSettings LoadPlatformSettings(const std::string &data_folder, const std::string &client) {
  PlatformSettings s;
  s.mail_sender = client + "@localhost";
  if (data_folder.empty()) return s;
  const std::string file = data_folder + "/platform.ini";
  // "SERVER=" names no mail server: the mail library then fails to load.
  if (auto v = GetProfileValue(file, "MAIL", "SERVER")) s.smtp_server = *v;
  if (auto v = GetProfileValue(file, "MAIL", "SENDER"); v && !v->empty()) s.mail_sender = *v;
  s.mail_connect_timeout_s = PositiveOr(file, "CONNECT_TIMEOUT", s.mail_connect_timeout_s);
  s.mail_timeout_s = PositiveOr(file, "TIMEOUT", s.mail_timeout_s);
  for (size_t i = 0; i < s.com_devices.size(); ++i) {
    // Index 0 is COM1. An empty value keeps that port's default device.
    auto v = GetProfileValue(file, "SERIAL", "COM" + std::to_string(i + 1));
    if (v && !v->empty()) s.com_devices[i] = *v;
  }
  // Unlike the COM keys, an empty value is taken as written.
  if (auto v = GetProfileValue(file, "SERIAL", "TELNET")) s.telnet_device = *v;
  if (auto v = GetProfileValue(file, "SOUND", "COMMAND")) s.sound_command = *v;
  s.script_limit_s = PositiveOr(file, "TIME_LIMIT", s.script_limit_s, "SCRIPTS");
  return s;
}

} // namespace plat
