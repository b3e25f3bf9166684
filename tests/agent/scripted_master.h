// A scripted SMUX master agent for tests: it listens on a loopback port,
// accepts the agent, reads the PDUs the agent sends and sends whatever the
// test gives it, including what a real master never sends.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent/ber.h"
#include "agent/smux_pdu.h"

namespace agent_test {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// A PDU the agent sent, taken apart.
struct AgentPdu {
  uint8_t type = 0;
  Bytes octets;
  // SimpleOpen
  int32_t version = -1;
  agent::Oid identity;
  std::string description, password;
  // RReq
  agent::Oid subtree;
  int32_t priority = 0, operation = -1;
  // GetResponse
  int32_t request_id = 0, error_status = -1, error_index = -1;
  std::vector<agent::VarBind> varbinds;
  // Trap
  agent::Oid enterprise;
  Bytes agent_addr;
  int32_t generic = -1, specific = -1;
  uint32_t time_stamp = 0;
  // Close
  int reason = -1;
};

// Decodes one PDU the agent wrote; false when it is malformed.
bool parse_agent_pdu(const Bytes &octets, AgentPdu &pdu);

class ScriptedMaster {
public:
  ScriptedMaster();
  ~ScriptedMaster();
  uint16_t port() const { return port_; }

  // Accepts the next connection (closing the current one).
  bool accept(std::chrono::milliseconds timeout = 5s);
  // The next whole PDU the agent sent; nullopt on time-out or end of stream.
  std::optional<AgentPdu> read(std::chrono::milliseconds timeout = 5s);
  // True once the agent closed the connection (whatever it sent before is
  // dropped); false on time-out.
  bool wait_closed(std::chrono::milliseconds timeout = 5s);
  // Nothing at all arrives within the time.
  bool quiet(std::chrono::milliseconds time);
  bool send(const Bytes &octets);
  void close_connection();
  void stop_listening();

  // Accepts, reads SimpleOpen and RReq, answers RRsp with value, and reads
  // the coldStart trap. False (with a reason in why) when any step fails.
  bool register_agent(int32_t value = 0, std::string *why = nullptr);

private:
  int listen_fd_ = -1;
  int conn_fd_ = -1;
  uint16_t port_ = 0;
  Bytes pending_;
};

// Requests as Net-SNMP's master writes them (minimal forms, 0x82 lengths).
Bytes minimal_oid(const agent::Oid &oid);
Bytes request_pdu(uint8_t type, int32_t request_id, const std::vector<agent::Oid> &names,
                  const Bytes &value = {0x05, 0x00});
Bytes rrsp_pdu(int32_t value);

} // namespace agent_test
