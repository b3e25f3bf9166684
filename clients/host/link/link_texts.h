// The host link's message texts, as the user sees them. The "%#x" ones are
// formatted as C's printf does (0x prefix, lower case; "0" for 0).
#pragma once

namespace host::texts {

inline constexpr char kConnectError[] = "Error in connecting selected server.";
inline constexpr char kServerError[] = "Error returned by Kiv server. Error code : %#x.";
inline constexpr char kFirmwareError[] = "Error returned by firmware. Error code : %#x.";
inline constexpr char kCommunicationError[] = "Communication error.";
inline constexpr char kCommandMismatch[] = "Command mismatch from server.";
inline constexpr char kLockedByAnother[] = "Controller has been locked by another client program.";

} // namespace host::texts
