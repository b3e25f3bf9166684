// The agent's TCP connection to the SNMP master agent: connect, the PDUs it
// sends, and the received byte stream cut into PDUs.
//
// The main thread owns the connection; the poll thread only sends traps. One
// lock guards the socket, its close and reopen, the registered flag and
// every send, so PDUs of the two threads never interleave and a trap never
// goes out on a socket that is being replaced.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "agent/agent_services.h"
#include "agent/ber.h"
#include "agent/smux_pdu.h"

namespace agent {

struct SmuxIdentity {
  Oid oid;                   // 1.3.6.1.4.1.E, also every trap's enterprise
  std::string description;   // "Vexil kivagent"
  std::string password;      // travels in clear, as SMUX has it
};

class SmuxConnection : public TrapSender {
public:
  SmuxConnection(SmuxIdentity identity, std::string master_host, uint16_t master_port);
  ~SmuxConnection() override;

  enum class InitResult { ok, failed, refused };

  // Closes the previous socket, resolves the master's host (IPv4), and
  // connects. failed: the socket or the look-up failed (error recorded);
  // refused: the connect failed ("kivagent connect failure" with the
  // master's address and the error is reported here, see trouble.h).
  InitResult smux_init();

  // The master's address as configured, "host:port".
  std::string master_text() const;

  // The connected socket, or -1.
  int fd() const { return fd_; }

  // Each builds one PDU and sends it whole. false (error recorded) when it
  // cannot be sent.
  bool smux_simple_open();
  bool smux_register(const Oid &subtree, int32_t priority, int32_t operation);
  // Sends the GetResponse. When it does not fit in kPduBufferSize, answers
  // tooBig with error index 0 and names (the request's own) with NULLs.
  bool smux_response(const SmuxRequest &request, const std::vector<VarBind> &names);
  // Sends Close with the reason, then closes the socket.
  bool smux_close(uint8_t reason);
  // Closes the socket without a Close PDU (nothing when there is none).
  void drop();

  // Traps are sent only while registered.
  void set_registered(bool registered);
  bool smux_trap(int32_t generic, int32_t specific, const std::vector<VarBind> &varbinds) override;

  enum class ReceiveResult { data, closed };
  // One recv into the receive buffer (retried on EINTR). closed: end of
  // stream or a receive error; the socket is closed and the error recorded.
  ReceiveResult receive();
  // Takes the next whole PDU out of the receive buffer into pdu.
  FrameStatus next_pdu(std::vector<uint8_t> &pdu);

  // The last failure as "Error #n" and its text.
  std::string error_number_text() const;
  std::string error_text() const;

private:
  bool send_locked(const uint8_t *data, size_t n);
  void close_locked();
  void record_error(int number, std::string text);

  SmuxIdentity identity_;
  std::string master_host_;
  uint16_t master_port_;

  mutable std::mutex mutex_;
  int fd_ = -1;
  bool registered_ = false;
  uint8_t agent_addr_[4] = {127, 0, 0, 1};   // the master's address as resolved
  int error_number_ = 0;
  std::string error_text_;

  std::array<uint8_t, kPduBufferSize> rx_{};
  size_t rx_length_ = 0;
  std::array<uint8_t, kPduBufferSize> tx_{};
  std::array<uint8_t, kPduBufferSize> trap_{};
};

} // namespace agent
