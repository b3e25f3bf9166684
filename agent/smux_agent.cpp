#include "agent/smux_agent.h"

#include <cerrno>
#include <cstdio>
#include <iterator>
#include <sys/select.h>
#include <unistd.h>

#include "agent/mib_bindings.h"
#include "agent/trouble.h"

namespace agent {

namespace {

constexpr const char *kDescription = "Vexil kivagent";

// The agent's messages go to standard error: standard output stays quiet.
void say(const std::string &text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// The reason of a Close PDU (RFC 1227 ClosePDU), by name. The PDU is
// [APPLICATION 1] with a one-octet INTEGER: anything else is "unknown".
std::string close_reason_text(const std::vector<uint8_t> &pdu) {
  static const char *const names[] = {"goingDown",     "unsupportedVersion", "packetFormat",
                                      "protocolError", "internalError",      "authenticationFailure"};
  if (pdu.size() != 3 || pdu[1] != 1) return "reason unknown";
  if (pdu[2] < std::size(names)) return names[pdu[2]];
  return "reason " + std::to_string(pdu[2]);
}

} // namespace

Oid identity_oid(uint32_t enterprise) { return {1, 3, 6, 1, 4, 1, enterprise}; }

SmuxAgent::SmuxAgent(const AgentSettings &settings, uint32_t enterprise, ObjectTree &tree,
                     AgentServices &services, std::chrono::milliseconds idle)
    : services_(services), tree_(tree), tables_(enterprise, services.attributes()), handler_(tree, tables_),
      connection_({identity_oid(enterprise), kDescription, settings.password}, settings.master_host,
                  settings.master_port),
      idle_(idle), subtrees_{{"vexil", std::nullopt, kRegisterReadWrite}} {}

std::string SmuxAgent::error_pair() const {
  return connection_.error_number_text() + " [" + connection_.error_text() + "]";
}

int SmuxAgent::mib_init() {
  for (SubtreeEntry &row : subtrees_) {
    if (ObjectNode *node = tree_.text2obj(row.name)) {
      row.oid = node->oid;
    } else {
      say("text2obj(\"" + row.name + "\") fails\n");
    }
  }
  bind_mib_objects(tree_);
  switch (connection_.smux_init()) {
  case SmuxConnection::InitResult::refused: return 1;
  case SmuxConnection::InitResult::failed:
    say("kivagent-smux_init-MibInit: " + error_pair() + "\n");
    break;
  case SmuxConnection::InitResult::ok: start_connection(); break;
  }
  return 0;
}

void SmuxAgent::start_connection() {
  watched_ = connection_.fd();
  opened_ = false;
  registered_once_ = false;
  cursor_ = subtrees_.size();
}

bool SmuxAgent::awaiting_open_answer() const { return cursor_ < subtrees_.size() && !registered_once_; }

// A master that ends the connection before it answered the first
// registration refused the open: a wrong password, an identity it has no
// smuxpeer line for, or an agent of this identity already there.
void SmuxAgent::refused_open(const std::string &reason) {
  trouble("kivagent: the SNMP master agent at " + connection_.master_text() + " closed the connection after the open" +
          (reason.empty() ? "" : " (" + reason + ")") +
          ": it refused this agent's identity or password (see its smuxpeer line, or another agent may be "
          "connected); trying again in " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(idle_).count()) + " s");
}

void SmuxAgent::trouble(const std::string &line) {
  if (line == last_trouble_) return; // the same refusal again, 10 s later
  last_trouble_ = line;
  report_trouble(line);
}

void SmuxAgent::lose_connection() {
  connection_.drop();
  watched_ = -1;
  opened_ = false;
  cursor_ = subtrees_.size();
}

int SmuxAgent::run(int stop_fd) {
  for (;;) {
    fd_set readable, writable;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_SET(stop_fd, &readable);
    int highest = stop_fd;
    if (watched_ != -1) {
      FD_SET(watched_, opened_ ? &readable : &writable);
      if (watched_ > highest) highest = watched_;
    }
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(idle_).count();
    timeval timeout{time_t(micros / 1000000), suseconds_t(micros % 1000000)};
    int ready = ::select(highest + 1, &readable, &writable, nullptr, &timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      std::perror("kivagent-select: failed");
      services_.stop_poll();
      return 255;
    }
    if (FD_ISSET(stop_fd, &readable)) {
      stop_procedure();
      return 0;
    }
    if (watched_ != -1) {
      if (opened_ && FD_ISSET(watched_, &readable)) doit_smux();
      else if (!opened_ && FD_ISSET(watched_, &writable)) open_step();
    } else if (ready == 0) {
      switch (connection_.smux_init()) {
      case SmuxConnection::InitResult::refused: services_.stop_poll(); return 1;
      case SmuxConnection::InitResult::failed:
        say("kivagent-smux_initmain: " + error_pair() + "\n");
        break;
      case SmuxConnection::InitResult::ok: start_connection(); break;
      }
    }
  }
}

void SmuxAgent::open_step() {
  if (!connection_.smux_simple_open()) {
    say("kivagent-smux_simple_open: " + error_pair() + "\n");
    lose_connection();
    return;
  }
  opened_ = true;
  register_from(0, "kivagent-smux_register: ");
}

// Registers the first row at or after row that has an OID (failure begins
// the message of a failed send). With none left the registration is
// complete: coldStart goes out and the poll thread runs.
void SmuxAgent::register_from(size_t row, const char *failure) {
  const bool first = row == 0;
  while (row < subtrees_.size() && !subtrees_[row].oid) ++row;
  cursor_ = row;
  if (row < subtrees_.size()) {
    const SubtreeEntry &entry = subtrees_[row];
    if (!connection_.smux_register(*entry.oid, kRegisterPriority, entry.operation)) {
      say(failure + error_pair() + "\n");
      lose_connection();
    }
    return;
  }
  if (first) return;   // no row resolved: nothing is registered and no trap is sent
  connection_.set_registered(true);
  last_trouble_.clear(); // a later refusal is news again
  if (!connection_.smux_trap(kTrapColdStart, 0, {})) {
    say("kivagent-smux_trap:coldstart: " + error_pair() + "\n");
    lose_connection();
    return;
  }
  services_.start_poll(connection_);
}

void SmuxAgent::doit_smux() {
  if (connection_.receive() == SmuxConnection::ReceiveResult::closed) {
    if (awaiting_open_answer()) refused_open("");
    lose_connection();
    return;
  }
  // One receive may hold part of a PDU, or several: every whole one is
  // handled, the rest waits for the next receive.
  std::vector<uint8_t> pdu;
  while (watched_ != -1) {
    FrameStatus status = connection_.next_pdu(pdu);
    if (status == FrameStatus::need_more) return;
    if (status == FrameStatus::bad) {
      lose_connection();
      return;
    }
    dispatch(pdu);
  }
}

void SmuxAgent::dispatch(const std::vector<uint8_t> &pdu) {
  uint8_t type = pdu[0];
  switch (type) {
  case kSmuxRRsp: on_registration_response(pdu); break;
  case kSmuxSimpleOpen:
  case kSmuxRReq:
  case kSnmpGetResponse:
  case kSnmpTrap: unexpected(type); break;
  case kSnmpGetRequest:
  case kSnmpGetNextRequest:
  case kSnmpSetRequest: answer_request(pdu); break;
  case kSmuxClose:
    if (awaiting_open_answer()) refused_open(close_reason_text(pdu));
    lose_connection();
    break;
  case kSmuxSOut: break;   // the commit or rollback that follows a refused set: nothing to do
  default:
    say("kivagent-doit_smux: Bad Operation " + std::to_string(type) + "\n");
    lose_connection();
    break;
  }
}

void SmuxAgent::unexpected(uint8_t type) {
  say("kivagent-doit_smux: unexpected operation " + std::to_string(type) + "\n");
  connection_.smux_close(kCloseProtocolError);
  lose_connection();
}

void SmuxAgent::on_registration_response(const std::vector<uint8_t> &pdu) {
  if (cursor_ >= subtrees_.size()) {
    unexpected(kSmuxRRsp);
    return;
  }
  int32_t value;
  if (!decode_rrsp(pdu, value)) {
    lose_connection();
    return;
  }
  registered_once_ = true; // the open was taken
  if (value == -1)
    trouble("kivagent:doit_smux: registration of " + subtrees_[cursor_].name + " failed at the SNMP master agent " +
            connection_.master_text() + " (another agent may hold the subtree)");
  register_from(cursor_ + 1, "kivagent:smux_register: ");
}

void SmuxAgent::answer_request(const std::vector<uint8_t> &pdu) {
  SmuxRequest request;
  if (!decode_request(pdu, request)) {
    lose_connection();
    return;
  }
  std::vector<VarBind> names = request.varbinds;
  handler_.handle_smux_request(request);
  if (connection_.smux_response(request, names)) return;
  say("\nfoosmuxd: smux_response not ok: " + connection_.error_number_text() + " " +
                  connection_.error_text() + "\n");
  services_.stop_poll();
  deregister_all();
  connection_.smux_close(kCloseInternalError);
  lose_connection();
}

void SmuxAgent::deregister_all() {
  for (const SubtreeEntry &row : subtrees_) {
    if (row.oid) connection_.smux_register(*row.oid, kRegisterPriority, kRegisterDelete);
  }
}

void SmuxAgent::stop_procedure() {
  services_.stop_poll();
  if (watched_ != -1 && opened_) deregister_all();
  if (connection_.fd() != -1) connection_.smux_close(kCloseGoingDown);
  lose_connection();
}

} // namespace agent
