/*
 * Fills a server's name into the message texts and asks, probes and reports at most once; only an
 * answering probe gives true.
 */
#include "clients/common/shell/offline_server.h"

namespace common {

std::string ServerText(const char *format, const std::string &name) {
  const std::string text = format;
  const size_t at = text.find("%s");
  // The name replaces the first "%s" as plain text, so a '%' inside it has no effect.
  return at == std::string::npos ? text : text.substr(0, at) + name + text.substr(at + 2);
}

bool RetryOfflineServer(const std::string &name, const ServerBox &box, const std::function<bool()> &probe) {
  if (box(ServerText(kOfflineQuestion, name), plat::BoxIcon::Error, plat::BoxButtons::RetryCancel) != plat::IDRETRY)
    return false;
  if (probe()) return true;
  box(ServerText(kStillOffline, name), plat::BoxIcon::Error, plat::BoxButtons::Ok);
  return false;
}

} // namespace common
