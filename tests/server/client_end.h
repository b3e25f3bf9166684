// The client's end of a kivserv connection in tests: requests built the way
// the clients build them, replies read by their kh_Length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivserv::test {

using Bytes = std::vector<uint8_t>;

// A request of `length` bytes: header with kh_Length = length and the
// command code, the rest filled with `fill`.
Bytes make_request(uint8_t cmd, size_t length = 16, uint8_t fill = 0);
// A new-interface pass-through request (command 48) to controller for
// sub-opcode sub, moving length bytes in direction; the data to send
// (direction 2) follows the frame, zero.
Bytes make_ncmd_request(uint8_t controller, uint8_t sub, uint8_t direction, uint32_t length, uint8_t flags);
// A 16-byte request of command cmd addressed to a controller, channel,
// target and LUN, with header flags.
Bytes addressed(uint8_t cmd, uint8_t ctl, uint8_t chn = 0, uint8_t tgt = 0, uint8_t lun = 0, uint8_t flags = 0);
// A record of the size the remote ioctl `code` moves, zero.
Bytes record_of(uint32_t code);
// An 80-byte sign-on request, scrambled as the clients do.
Bytes make_login(const std::string &user, const std::string &password);
// kh_Status of a reply (0xFFFF when there is no reply).
uint16_t status_of(const Bytes &reply);

class ClientEnd {
public:
  ClientEnd() = default;
  explicit ClientEnd(int fd) : fd_(fd) {}
  ~ClientEnd();
  ClientEnd(const ClientEnd &) = delete;
  ClientEnd &operator=(const ClientEnd &) = delete;

  int fd() const { return fd_; }
  void send(const Bytes &bytes);
  void send_bytewise(const Bytes &bytes);
  // One reply: the header, then the rest its kh_Length announces. Empty on
  // end of file or after 20 s without data.
  Bytes reply();
  Bytes exchange(const Bytes &request) {
    send(request);
    return reply();
  }
  // True when the server closed its end (end of file or reset within 20 s).
  bool closed();
  void close_client();

protected:
  int fd_ = -1;
};

} // namespace kivserv::test
