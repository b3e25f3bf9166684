// How both clients frame their requests to kivserv and take its replies
// (the client header kivs_hdr_s, the sign-on request, the reply read back
// over the request in the connection's buffer). Checks, boxes and quiet
// flags belong to each client's connection; this is only what they frame
// alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "clients/common/link/link_socket.h"

namespace common {

// Completes a request's header before it is sent: the length word, byte 5
// (1 while the connection drives the controller through the new
// interface), bytes 6 and 7 and the status word zero. The command byte and
// bytes 8-11 are the caller's. request must hold at least 16 bytes.
void CompleteRequestHeader(std::span<uint8_t> request, uint32_t length, bool new_interface);

// A request's command byte and its address bytes 8-11 (controller,
// channel, target, LUN). request must hold at least 16 bytes.
void PutRequestAddress(std::span<uint8_t> request, uint8_t command, uint8_t controller, uint8_t channel,
                       uint8_t target, uint8_t lun);

// The server text of a server-information reply (bytes 16-111, up to a
// NUL or the field's end). reply must hold at least 112 bytes.
std::string ServerInfoText(std::span<const uint8_t> reply);
// A controller word of the list replies: 0 for 0, 2 when bit 16 (a
// controller of the second kind) is set, else 1.
int ControllerEntryKind(uint32_t entry);

// A driver request through KIVS_REMOTEIOCTL as the performance-trace
// requests send it, at the start of request (cleared by the caller): the
// length word, command 46, the driver code at 16, the data pointer's place
// inside the record at 20 and the data size at 24 (both 0 when no data
// comes back), the record from byte 32. The request's length (32 + the
// record). request must hold it.
inline constexpr uint16_t kTraceDataPlace = 8; // qrc_perftrace_info_s's data pointer
uint32_t FrameTraceRequest(std::span<uint8_t> request, uint32_t code, std::span<const uint8_t> record,
                           uint16_t data_offset, uint32_t data_size);

// The sign-on request (80 bytes: header, then the user name and password,
// each cut to 31 characters and scrambled with its mask) at the start of
// buffer (at least 80 bytes).
inline constexpr uint32_t kSignOnRequestSize = 80;
void BuildSignOnRequest(std::span<uint8_t> buffer, std::string_view user, std::string_view password);

// Zeroes the credential bytes 16-79, so the scrambled texts do not outlive
// the exchange in the buffer.
void WipeSignOnRequest(std::span<uint8_t> buffer);

// A sign-on is accepted only when the reply is exactly 16 bytes, with
// status word 0, error byte 0 and command byte 151 (23 with bit 7).
bool SignOnAccepted(std::span<const uint8_t> buffer, int received);

// The controller pass-through frame kiv_qrc_ncmd_s at the start of the
// buffer, as far as the client fills it around what the wrapper put there
// (address bytes 108-110, sub-opcode 113, parameters 114-123, data from
// byte 156): the length word, command 48, controller, the header's copies
// of frame bytes 110, 109, 108 (taken before the controller number is
// ORed into byte 110 shifted left by 3), the data length at 16 and 96, the
// direction at 20, the command opcode 32 at 94 and the sense length 64 at
// 112. frame must hold 156 bytes (and the data behind them).
struct NcmdLengths {
  uint32_t request;        // 156, plus the data going to the controller
  uint32_t expected_reply; // 156, plus the data coming back
};
NcmdLengths FillNcmdFrame(std::span<uint8_t> frame, uint8_t controller, uint32_t data_length, uint8_t direction);

// After an accepted reply: a residue (u32 at 24) with bit 31 clear (bit 31
// set: more follows) is taken off the transfer length at 96, which then
// tells how many bytes came. A residue above the length leaves 0.
void ApplyNcmdResidue(std::span<uint8_t> frame);

// Reading one reply into the buffer (the reply overwrites the request).
enum class ReplyOutcome {
  Complete,            // exactly the announced length arrived
  Closed,              // the server closed the connection (a receive of 0 bytes)
  LongerThanAnnounced, // more bytes arrived than the length word says
  BadLengthWord,       // the length word is below 16 or beyond the buffer
  ReceiveError,        // a socket error other than would-block, a closed socket, or the reply
                       // deadline passed (WSAGetLastError tells: WSAETIMEDOUT)
  NotItsReply,         // the reply does not answer the request (LinkEnd: another controller,
                       // or bytes that came before the request was sent)
};
struct Reply {
  ReplyOutcome outcome;
  size_t received;        // bytes in the buffer
  bool timed_out = false; // a ReceiveError because the reply deadline passed
};

// ReplyAnswers: whether a whole reply answers a request with this command
// and controller byte: its command is the request's with bit 7, and its
// controller byte is the request's, but for the replies that put a count
// or a marker there (the controller list, the server information, the
// driver version and the sign-on) or the controller of a record (bad
// blocks and request sense).
bool ReplyAnswers(std::span<const uint8_t> reply, uint8_t request_command, uint8_t request_controller);

// Receives until 16 bytes and the length word's count have arrived, for
// at most the reply deadline (CurrentLinkDeadlines). The length word is
// checked as soon as the header is in: one below 16 or above buffer.size()
// ends the read, so nothing is written past the buffer.
Reply ReceiveLinkReply(const LinkSocket &socket, std::span<uint8_t> buffer);

} // namespace common
