// What both clients tell the user who reaches for a server of the Global
// Status view that is not online (a press on its tile, the Controller View
// command): the offline question with its one retry, and the notice for a
// server still being probed.
#pragma once

#include <functional>
#include <string>

#include "clients/platform/interaction.h"

namespace common {

inline constexpr const char *kOfflineQuestion =
    "Server: %s\n\nThis server is offline.\nDo you want to retry for connection?";
inline constexpr const char *kStillConnecting =
    "Server: %s\n\nStill trying to connect the server.\nPlease wait until yellow light changes.";
inline constexpr const char *kStillOffline = "Server: %s\n\nThis server still does not answer.";

// ServerText: format with its "%s" replaced by the server's name.
std::string ServerText(const char *format, const std::string &name);

// A client's box (its caption and interaction): the answer, plat::IDOK ...
using ServerBox = std::function<int(const std::string &text, plat::BoxIcon icon, plat::BoxButtons buttons)>;

// RetryOfflineServer: the offline question for the server named name; on
// Retry, probe runs once (on the calling thread; true when the server
// answered), and a server that still does not answer is told as such.
// Returns true when the server answered.
bool RetryOfflineServer(const std::string &name, const ServerBox &box, const std::function<bool()> &probe);

} // namespace common
