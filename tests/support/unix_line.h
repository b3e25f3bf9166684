// One request line over a Unix stream socket, as the simulated host's
// control socket takes them: a fresh connection per request.
#pragma once

#include <optional>
#include <string>

namespace kivtest {

// Connects to the socket at path, sends line with a newline added and reads
// until the reply's newline or until the peer closes. What was read (empty
// when the send failed or nothing came); nullopt when no connection could
// be had.
std::optional<std::string> unix_request_line(const std::string &path, const std::string &line);

} // namespace kivtest
