/*
 * Frames requests for the server in buffers the caller owns, and reads one reply back from the
 * shared link socket. The framing functions only write bytes and send nothing; they index the span
 * directly, so it must already be big enough for the frame. On the way back ReceiveLinkReply
 * gathers bytes until the reply's own length word is satisfied, and LinkEnd::Receive then asks
 * ReplyAnswers whether a complete reply belongs to the request sent. Nothing is remembered here
 * between calls.
 */
#include "clients/common/link/link_frames.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_login.h"
#include "protocol/kivs_passthru.h"

namespace common {

// Clears error, status and reserved, so nothing left in a reused buffer goes out. The command and
// address bytes are left to PutRequestAddress.
void CompleteRequestHeader(std::span<uint8_t> request, uint32_t length, bool new_interface) {
  proto::put_u32le(&request[proto::kKhLength], length);
  request[proto::kKhFlags] = new_interface ? proto::kKivsFlagNewInterface : 0;
  request[proto::kKhReserved] = 0;
  request[proto::kKhError] = 0;
  proto::put_u16le(&request[proto::kKhStatus], 0);
}

// The returned length counts the fixed part and the record: a 24-byte record gives kRioRecord +
// 24. data_size is only written into the frame, never added to that length.
uint32_t FrameTraceRequest(std::span<uint8_t> request, uint32_t code, std::span<const uint8_t> record,
                           uint16_t data_offset, uint32_t data_size) {
  const uint32_t length = uint32_t(proto::kRioRecord + record.size());
  proto::put_u32le(&request[proto::kKhLength], length);
  request[proto::kKhCmd] = proto::KIVS_REMOTEIOCTL;
  proto::put_u32le(&request[proto::kRioCode], code);
  proto::put_u16le(&request[proto::kRioDataAddrOffset], data_offset);
  proto::put_u32le(&request[proto::kRioDataSize], data_size);
  std::copy(record.begin(), record.end(), request.begin() + proto::kRioRecord);
  return length;
}

void PutRequestAddress(std::span<uint8_t> request, uint8_t command, uint8_t controller, uint8_t channel,
                       uint8_t target, uint8_t lun) {
  request[proto::kKhCmd] = command;
  request[proto::kKhCtl] = controller;
  request[proto::kKhChn] = channel;
  request[proto::kKhTgt] = target;
  request[proto::kKhLun] = lun;
}

// The text field is bytes 16 to 111; strnlen stops at 96 characters when no NUL ends it. The reply
// must span at least 112 bytes.
std::string ServerInfoText(std::span<const uint8_t> reply) {
  constexpr size_t kTextAt = 16, kTextEnd = 112;
  const char *text = reinterpret_cast<const char *>(&reply[kTextAt]);
  return std::string(text, strnlen(text, kTextEnd - kTextAt));
}

// Bit 16 decides the kind of a nonzero entry: 0x00010000 gives 2, 0x00000005 gives 1.
int ControllerEntryKind(uint32_t entry) {
  if (entry == 0) return 0;
  return (entry & (1u << 16)) ? 2 : 1;
}

void BuildSignOnRequest(std::span<uint8_t> buffer, std::string_view user, std::string_view password) {
  proto::kivs_login_build(buffer.first<proto::kKivsLoginSize>(), user, password);
}

void WipeSignOnRequest(std::span<uint8_t> buffer) {
  std::memset(&buffer[proto::kKivsLoginUserAt], 0, proto::kKivsLoginSize - proto::kKivsLoginUserAt);
}

// The size is tested first, so after a failed or short receive no stale buffer byte is taken for
// an answer.
bool SignOnAccepted(std::span<const uint8_t> buffer, int received) {
  return received == int(proto::kKivsHdrSize) && proto::get_u16le(&buffer[proto::kKhStatus]) == 0 &&
         buffer[proto::kKhError] == 0 && buffer[proto::kKhCmd] == proto::kivs_reply_code(proto::KIVS_LOGIN_PASSWD);
}

namespace {
// These offsets count from the start of the frame, not of the command block inside it.
constexpr size_t kBlockTransferLength = proto::kNcmdBlock + 4; // block bytes 4-7
constexpr size_t kBlockLun = proto::kNcmdBlock + 16;
constexpr size_t kBlockTarget = proto::kNcmdBlock + 17;
constexpr size_t kBlockChannel = proto::kNcmdBlock + 18;
constexpr size_t kBlockSenseLength = proto::kNcmdBlock + 20;
constexpr uint8_t kSenseLength = 64;
constexpr uint32_t kResidueMoreFollows = 0x80000000u;
} // namespace

// The caller fills the command block first, since channel, target and lun are copied from it. Data
// travels one way: 512 bytes out add 512 to the request length only, any other direction adds them
// to the expected reply only.
NcmdLengths FillNcmdFrame(std::span<uint8_t> frame, uint8_t controller, uint32_t data_length, uint8_t direction) {
  NcmdLengths n{uint32_t(proto::kNcmdFrameSize), uint32_t(proto::kNcmdFrameSize)};
  if (direction == proto::kPassDirOut) n.request += data_length;
  else n.expected_reply += data_length;
  proto::put_u32le(&frame[proto::kKhLength], n.request);
  frame[proto::kKhCmd] = proto::KIVS_QRC_NCMD;
  frame[proto::kKhCtl] = controller;
  // Must come before the controller is merged into the block's channel byte, or the header would
  // carry the merged value.
  frame[proto::kKhChn] = frame[kBlockChannel];
  frame[proto::kKhTgt] = frame[kBlockTarget];
  frame[proto::kKhLun] = frame[kBlockLun];
  proto::put_u32le(&frame[proto::kNcmdDataLength], data_length);
  frame[proto::kNcmdDirection] = direction;
  frame[proto::kNcmdOpcode] = proto::kNcmdControllerRequest;
  proto::put_u32le(&frame[kBlockTransferLength], data_length);
  // The controller goes in from bit 3 up: controller 2 with channel 1 gives 17.
  frame[kBlockChannel] = uint8_t(frame[kBlockChannel] | (controller << 3));
  frame[kBlockSenseLength] = kSenseLength;
  return n;
}

// Turns the requested transfer length into the length really moved: 4096 with a residue of 512
// becomes 3584. Call it once per reply, as a second call subtracts again.
void ApplyNcmdResidue(std::span<uint8_t> frame) {
  const uint32_t residue = proto::get_u32le(&frame[proto::kNcmdResidue]);
  if (residue & kResidueMoreFollows) return;
  const uint32_t length = proto::get_u32le(&frame[kBlockTransferLength]);
  // A residue above the length gives 0 instead of wrapping round.
  proto::put_u32le(&frame[kBlockTransferLength], residue > length ? 0 : length - residue);
}

bool ReplyAnswers(std::span<const uint8_t> reply, uint8_t request_command, uint8_t request_controller) {
  if (reply.size() < proto::kKivsHdrSize || reply[proto::kKhCmd] != proto::kivs_reply_code(request_command))
    return false;
  switch (request_command) {
  // For these commands a matching reply code is enough; the controller byte is not compared.
  case proto::KIVS_GET_CONTROLLER_LIST:
  case proto::KIVS_GET_SERVER_INFO:
  case proto::KIVS_GET_DRIVER_VERSION:
  case proto::KIVS_LOGIN_PASSWD:
  // A bad-block or request-sense record names the controller it came from.
  case proto::KIVS_GET_BADBLOCK_INFO:
  case proto::KIVS_GET_REQSENSE_INFO: return true;
  default: return reply[proto::kKhCtl] == request_controller;
  }
}

namespace {

// Waits until s has something to read (or was shut down) or the deadline
// has passed. False past the deadline.
bool WaitReadable(plat::SOCKET s, std::chrono::steady_clock::time_point deadline) {
  pollfd p{s, POLLIN, 0};
  for (;;) {
    // Worked out afresh each round, so an interrupted poll does not lengthen the wait. Past the
    // deadline it clamps to 0, and data already there is still noticed.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    const int n = ::poll(&p, 1, int(std::clamp<int64_t>(left, 0, INT32_MAX)));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return true; // the receive reports what is wrong
  }
}

} // namespace

Reply ReceiveLinkReply(const LinkSocket &socket, std::span<uint8_t> buffer) {
  const plat::SocketTable &t = plat::LoadedSockets();
  // One deadline covers the whole reply, however many pieces it comes in.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CurrentLinkDeadlines().reply_ms);
  size_t received = 0;
  for (;;) {
    // Fetched again each round, because another sharer may close the socket meanwhile.
    const plat::SOCKET s = socket.handle();
    if (s == plat::INVALID_SOCKET || !t.recv) {
      plat::SetWsaLastError(plat::WSAENOTSOCK);
      return {ReplyOutcome::ReceiveError, received};
    }
    if (!WaitReadable(s, deadline)) {
      plat::SetWsaLastError(plat::WSAETIMEDOUT);
      // The third field marks the time-out, on which LinkEnd::Receive closes the socket for every
      // sharer.
      return {ReplyOutcome::ReceiveError, received, true};
    }
    // Never more than the room left; the length word below keeps the room
    // from running out before the announced end.
    const int n = t.recv(s, reinterpret_cast<char *>(&buffer[received]), int(buffer.size() - received), 0);
    if (n < 0) {
      if (t.WSAGetLastError() == plat::WSAEWOULDBLOCK) continue;
      return {ReplyOutcome::ReceiveError, received};
    }
    if (n == 0) return {ReplyOutcome::Closed, received};
    received += size_t(n);
    // The length word can be read only once the whole header is in.
    if (received < proto::kKivsHdrSize) continue;
    // Length word checked before it is trusted: at least a header, at most the buffer.
    const uint32_t announced = proto::get_u32le(&buffer[proto::kKhLength]);
    if (announced < proto::kKivsHdrSize || announced > buffer.size()) return {ReplyOutcome::BadLengthWord, received};
    if (received < announced) continue;
    // A receive may take in bytes past the announced end: 120 received for 100 announced is
    // LongerThanAnnounced.
    return {received == announced ? ReplyOutcome::Complete : ReplyOutcome::LongerThanAnnounced, received};
  }
}

} // namespace common
