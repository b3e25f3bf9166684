// The 10-byte SCSI form of a new-interface command, which external
// controllers take through a SCSI generic device: byte 0 = 0x22, byte 2 the
// sub-code, bytes 3-6 parameters taken from the 64-byte mailbox by sub-code,
// bytes 7-8 the transfer length (high byte first). The platform layer
// encodes it; the simulated controller decodes it with the same table.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace host {

inline constexpr uint8_t kNcmdCdbOpcode = 0x22;   // new-interface command
inline constexpr uint8_t kOldCmdCdbOpcode = 0x20; // old-interface command
inline constexpr uint8_t kScsiRelayCdbOpcode = 0x21;
inline constexpr size_t kMailboxSize = 64;

// Mailbox bytes (new-interface command block).
inline constexpr size_t kMbOpcode = 2, kMbControl = 3, kMbTransferSize = 4, kMbLun = 16, kMbTarget = 17,
                        kMbChannel = 18, kMbSenseSize = 20, kMbSubCode = 21, kMbParams = 22;

// Builds the CDB from the mailbox (whose byte 21 holds the sub-code) and the
// transfer length. Sub-code 161 with mailbox byte 16 = 1 becomes the
// old-interface read 0xD4 and clears mailbox byte 16.
std::array<uint8_t, 10> encodeNcmdCdb(std::span<uint8_t, kMailboxSize> mailbox, uint32_t length);

// Puts the parameters of a 0x22 CDB back into a mailbox (sub-code in byte
// 21, transfer size in bytes 4-7). Bytes the CDB does not carry stay 0.
void decodeNcmdCdb(std::span<const uint8_t, 10> cdb, std::span<uint8_t, kMailboxSize> mailbox);

} // namespace host
