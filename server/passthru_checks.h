// The request checks of the pass-through commands, as pure functions: what
// a connection without the administrator right may send, and the length and
// direction rules of the frames. Each check returns 0 (go on) or the status
// of the refusal; nothing reaches the driver after a refusal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "protocol/qrc_codes.h"

namespace kivserv {

// Sub-opcodes of command 48 that only read (with command opcode 32).
bool ncmd_sub_opcode_reads(uint8_t sub_opcode);
// Old-interface opcodes of command 21 that only read: those the clients
// send to read information, status, configuration, logs and progress.
bool old_opcode_reads(uint8_t opcode);
// Whether a user without the administrator right may send the old-interface
// opcode with this direction: a reading opcode, no data to the controller,
// and 0x53 only with data back (without data it relinquishes the partner).
bool old_command_allowed_to_user(uint8_t opcode, uint8_t direction);
// SCSI operation codes of command 20 that only read (SPC, SBC).
bool scsi_opcode_reads(uint8_t opcode);

// The length rules of a frame with optional data behind it.
struct FrameRule {
  size_t frame_size;        // the fixed part
  size_t record_size;       // the driver record the data travels with
  uint16_t data_length_wrong; // direction 2: length is not frame + data
  uint16_t length_wrong;      // direction 0 or 1: length is not the frame; any other direction
};

// Direction 2 (data out) needs the administrator right (0xF080) and a
// request of frame + data length; directions 0 and 1 a request of the frame
// alone; any other direction is refused. A data length beyond one driver
// exchange (16364 bytes less the record) gives 0xF256, as the exchange
// itself would, so the reply can never run past what came back.
uint16_t check_frame(const FrameRule &rule, bool admin, uint8_t direction, uint32_t request_length,
                     uint32_t data_length);

// Command 46: what the request asks of the exchange once its checks pass.
struct RemotePlan {
  uint16_t status = 0;        // 0, or the refusal
  uint32_t code = 0;
  size_t record_size = 0;     // R
  uint16_t pointer_offset = 0; // O (0: no data pointer)
  uint32_t data_size = 0;     // the data area behind the record (0 without a pointer)
  std::optional<proto::QrcDataField> field; // the code's own length and pointer fields
  uint32_t reply_length = 0;
};

// Checks a kivs_remoteioctl_s request of request_length bytes (msg holds
// at least 32 + 511 bytes, zero beyond the request):
//   0xF080  a request outside the reading list (proto::qrc_code_only_reads),
//           without the right
//   0xF27A  shorter than 32 bytes or than the record, or a record below 4 bytes
//   0xF254  a data size beyond one exchange (16364 - R); with a data pointer
//           and data, a length neither R + 32 nor R + 32 + D; a code's own
//           length field above the data area
//   0xF253  a data pointer that does not lie wholly inside the record, or a
//           data-carrying code's pointer anywhere but its own pointer field
//   0xF255  without a data pointer, a length other than R + 32
// Reply length: the request's when there is no pointer or no data; R + 32
// when data was sent; request + D when data comes back.
RemotePlan plan_remote_ioctl(std::span<const uint8_t> msg, uint32_t request_length, bool admin);

} // namespace kivserv
