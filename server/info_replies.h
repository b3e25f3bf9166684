// Replies of the information commands, built from the driver records they
// read. Pure functions: each takes the message (the request, into which the
// reply is built in place) and the record(s), writes the reply's named
// bytes and returns the reply length. kh_Status is left to the caller.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kivserv {

// The host operating-system name for a driver's platform code (driver
// version record byte 14); "" for codes without a name.
std::string_view os_name(uint8_t code);

// 1: the controller words from byte 16, byte 8 = their number, byte 9 = the
// platform code when it is at most 9, else 0. 16 + 4 per word.
uint32_t controller_list_reply(std::span<uint8_t> msg, std::span<const uint32_t> words, uint8_t platform);
// 49: the words from byte 112, byte 8 = their number, byte 9 = 0, the
// operating-system name from byte 16 (zero-terminated). 112 + 4 per word.
uint32_t server_info_reply(std::span<uint8_t> msg, std::span<const uint32_t> words, uint8_t platform);

// 2 (116 bytes) and 47 (256 bytes) from qrc_controller_info_s.
uint32_t controller_info_reply(std::span<uint8_t> msg, std::span<const uint8_t> info, bool extended);

// 3 from qrc_physdev_stat_s (112 bytes). On the new interface the size in
// device blocks is computed from the full size in KB and the block size
// (0 blocks for a block size of 0).
uint32_t physdev_info_reply(std::span<uint8_t> msg, std::span<const uint8_t> pds, bool new_iface);
// The new interface's size in device blocks.
uint32_t kb_to_device_blocks(uint32_t kb, uint32_t block_size);

// 4 (32 bytes) and 6 (68 bytes) from qrc_logdev_stat_s.
uint32_t logdev_info_reply(std::span<uint8_t> msg, std::span<const uint8_t> lds);
uint32_t logdev_stats_reply(std::span<uint8_t> msg, std::span<const uint8_t> lds);
// 5 from qrc_physdev_stat_s (64 bytes).
uint32_t physdev_stats_reply(std::span<uint8_t> msg, std::span<const uint8_t> pds);

// 35 and 36 (88 bytes) from the physical-device sums, 34 (76 bytes) from
// the logical-drive sums of qrc_ctl_stat_s.
uint32_t physdev_sums_reply(std::span<uint8_t> msg, std::span<const uint8_t> sums);
uint32_t logdev_sums_reply(std::span<uint8_t> msg, std::span<const uint8_t> sums);

// 22 from the driver version record (28 bytes): byte 8 = 21.
uint32_t driver_version_reply(std::span<uint8_t> msg, std::span<const uint8_t> version);

} // namespace kivserv
