// The text a dialog shows after one of its requests failed: the server's
// refusal with its status, else the communication failure.
#pragma once

#include <string>

namespace host {

class CServerConnection;

inline constexpr const char *kCommunicationError = "Communication error.";

// LastErrorText: "Error returned by Kiv server. Error code : %#x." of the
// connection's last server status, or of the status word (else error
// byte) of the reply header left in its buffer, when one is nonzero; else
// "Communication error.".
std::string LastErrorText(const CServerConnection &link);

} // namespace host
