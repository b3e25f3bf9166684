// The agent's SMUX side: start-up binding of the subtree, the main loop
// that keeps the connection to the master agent (open, registration,
// answers, reconnection) and the stop procedure.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent/agent_services.h"
#include "agent/mib_tables.h"
#include "agent/object_tree.h"
#include "agent/request_handler.h"
#include "agent/settings.h"
#include "agent/smux_connection.h"

namespace agent {

// One subtree the agent registers: a node name of the definitions file,
// its OID once resolved, and the registration operation.
struct SubtreeEntry {
  std::string name;
  std::optional<Oid> oid;
  int32_t operation = kRegisterReadWrite;
};

// Every registration asks for the master's choice of priority (RFC 1227).
constexpr int32_t kRegisterPriority = -1;

class SmuxAgent {
public:
  // The tree must already be read; idle is the select time-out after which a
  // dropped connection is rebuilt.
  SmuxAgent(const AgentSettings &settings, uint32_t enterprise, ObjectTree &tree, AgentServices &services,
            std::chrono::milliseconds idle = std::chrono::seconds(10));

  // Resolves the subtree rows, binds the MIB objects to the tree and makes
  // the first connection. Returns 0, or 1 when the master refused the
  // connection (the agent ends then).
  int mib_init();

  // The main loop. Returns the process's exit status: 0 after the stop
  // procedure (a byte arrived on stop_fd), 1 when a reconnection was
  // refused, 255 when select failed.
  int run(int stop_fd);

  TrapSender &traps() { return connection_; }
  const std::vector<SubtreeEntry> &subtrees() const { return subtrees_; }

private:
  void start_connection();
  void open_step();
  void doit_smux();
  void dispatch(const std::vector<uint8_t> &pdu);
  void on_registration_response(const std::vector<uint8_t> &pdu);
  void register_from(size_t row, const char *failure);
  void answer_request(const std::vector<uint8_t> &pdu);
  void unexpected(uint8_t type);
  void deregister_all();
  void lose_connection();
  void stop_procedure();
  std::string error_pair() const;
  // Reports a refusal by the master (trouble.h), unless it is the one
  // reported last: a refusal repeated at every reconnection is told once.
  void trouble(const std::string &line);
  // True while the open has been sent and no registration answered yet.
  bool awaiting_open_answer() const;
  // Reports that the master ended the connection then (reason: the Close
  // PDU's, "" when it just closed).
  void refused_open(const std::string &reason);

  AgentServices &services_;
  ObjectTree &tree_;
  MibTables tables_;
  RequestHandler handler_;
  SmuxConnection connection_;
  std::chrono::milliseconds idle_;
  std::vector<SubtreeEntry> subtrees_;

  int watched_ = -1;       // the socket while the connection is wanted, else -1
  bool opened_ = false;    // SimpleOpen sent on the current connection
  size_t cursor_ = 0;      // registration row awaiting its RRsp; subtrees_.size() when none
  bool registered_once_ = false; // an RRsp came on the current connection
  std::string last_trouble_;     // the refusal reported last, "" after a registration
};

// The identity OID 1.3.6.1.4.1.E.
Oid identity_oid(uint32_t enterprise);

} // namespace agent
