// The server link's message texts that both clients show alike. The
// "%#x" one is formatted as C's printf does (0x prefix, lower case).
#pragma once

namespace common::texts {

inline constexpr char kConnectError[] = "Error in connecting selected server.";
inline constexpr char kFirmwareError[] = "Error returned by firmware. Error code : %#x.";
inline constexpr char kCommunicationError[] = "Communication error.";
inline constexpr char kCommandMismatch[] = "Command mismatch from server.";

} // namespace common::texts
