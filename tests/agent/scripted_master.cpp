/*
 * Plays the master side of a SMUX session on a loopback socket and takes the agent's PDUs apart
 * with the agent's own BER decoder. Received octets collect in pending_, from which read() cuts
 * one PDU at a time with smux_frame() and hands it to parse_agent_pdu(). A connection has to be
 * accepted before read() or send() has anything to work on, and closing it empties pending_ too.
 * The builders at the end write requests and registration replies in the shortest integer and OID
 * forms.
 */
#include "tests/agent/scripted_master.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/framing.h"
#include "tests/support/ports.h"

namespace agent_test {

using namespace agent;

namespace {

// Each nesting level is read through a cursor of its own: the list, then one var-bind, then its
// value. Var-binds are appended as they decode, so on false out may already hold the ones before
// the malformed one.
bool parse_varbinds(DecodeCursor &cur, std::vector<VarBind> &out) {
  uint8_t tag;
  DecodeCursor list(nullptr, 0);
  if (!decode_header(cur, tag, list) || tag != kAsnSequence) return false;
  while (list.left()) {
    DecodeCursor vb(nullptr, 0);
    if (!decode_header(list, tag, vb) || tag != kAsnSequence) return false;
    VarBind v;
    if (!decode_oid(vb, v.oid, v.oid_too_long)) return false;
    DecodeCursor content(nullptr, 0);
    uint8_t type;
    if (!decode_header(vb, type, content)) return false;
    v.value.type = type;
    if (type == kAsnOctetString || type == kAsnIpAddress) {
      v.value.octets.assign(reinterpret_cast<const char *>(content.position()), content.left());
    } else if (type != kAsnNull) {
      // Folds the octets big-endian with no sign extension: 01 02 gives 258, ff gives 255. Empty
      // content gives 0, and of more than four octets the last four remain.
      uint32_t n = 0;
      const uint8_t *p = content.position();
      for (size_t i = 0; i < content.left(); ++i) n = (n << 8) | p[i];
      v.value.number = n;
    }
    out.push_back(std::move(v));
  }
  return true;
}

// The tag is read but not compared, so the same helper serves OCTET STRINGs and the trap's
// IpAddress.
bool parse_string(DecodeCursor &cur, std::string &out) {
  uint8_t tag;
  DecodeCursor content(nullptr, 0);
  if (!decode_header(cur, tag, content)) return false;
  out.assign(reinterpret_cast<const char *>(content.position()), content.left());
  return true;
}

// Writes the two-octet long form even where one octet would do: 500 becomes 82 01 f4 and 5 becomes
// 82 00 05. It can express lengths up to 65535.
void put_length(Bytes &out, size_t n) {
  out.push_back(0x82);
  out.push_back(uint8_t(n >> 8));
  out.push_back(uint8_t(n));
}

Bytes tlv(uint8_t tag, const Bytes &content) {
  Bytes out = {tag};
  put_length(out, content.size());
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// A leading octet is redundant when it and the next octet's top bit are all zeros or all ones, so
// nine equal top bits let n shrink. For 128 the loop stops at n = 2, giving 00 80, because a lone
// 80 would read as -128; -1 shrinks to ff.
Bytes minimal_integer(int32_t v) {
  Bytes content;
  uint32_t u = uint32_t(v);
  int n = 4;
  while (n > 1) {
    uint32_t top9 = (u >> (8 * n - 9)) & 0x1FF;
    if (top9 != 0 && top9 != 0x1FF) break;
    --n;
  }
  for (int i = n - 1; i >= 0; --i) content.push_back(uint8_t(u >> (8 * i)));
  Bytes out = {kAsnInteger, uint8_t(content.size())};
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

} // namespace

// The raw octets, and the type when there is one, are stored before any decoding, so they are
// available even when the result is false. The reset at the top keeps fields of an earlier PDU
// from showing through.
bool parse_agent_pdu(const Bytes &octets, AgentPdu &pdu) {
  pdu = AgentPdu{};
  pdu.octets = octets;
  if (octets.empty()) return false;
  pdu.type = octets[0];
  // Close carries its reason directly as the single content octet, as in 41 01 03, with no nested
  // elements, so it is handled before the generic header decoding.
  if (pdu.type == kSmuxClose) {
    if (octets.size() != 3 || octets[1] != 1) return false;
    pdu.reason = octets[2];
    return true;
  }
  DecodeCursor cur(octets.data(), octets.size());
  uint8_t tag;
  DecodeCursor body(nullptr, 0);
  if (!decode_header(cur, tag, body)) return false;
  // Each decode consumes its element from body, so the order in every && chain is the order on the
  // wire. The first failure stops the chain and leaves later fields at their defaults.
  switch (pdu.type) {
  case kSmuxSimpleOpen: {
    bool too_long;
    return decode_integer(body, pdu.version) && decode_oid(body, pdu.identity, too_long) &&
           parse_string(body, pdu.description) && parse_string(body, pdu.password);
  }
  case kSmuxRReq: {
    bool too_long;
    return decode_oid(body, pdu.subtree, too_long) && decode_integer(body, pdu.priority) &&
           decode_integer(body, pdu.operation);
  }
  case kSnmpGetResponse:
    return decode_integer(body, pdu.request_id) && decode_integer(body, pdu.error_status) &&
           decode_integer(body, pdu.error_index) && parse_varbinds(body, pdu.varbinds);
  case kSnmpTrap: {
    bool too_long;
    std::string addr;
    DecodeCursor ticks(nullptr, 0);
    bool ok = decode_oid(body, pdu.enterprise, too_long) && parse_string(body, addr) &&
              decode_integer(body, pdu.generic) && decode_integer(body, pdu.specific) &&
              decode_header(body, tag, ticks) && tag == kAsnTimeTicks && parse_varbinds(body, pdu.varbinds);
    pdu.agent_addr.assign(addr.begin(), addr.end());
    // ticks starts out empty, so when the chain stops before reaching it this loop does nothing
    // and time_stamp stays 0.
    for (size_t i = 0; i < ticks.left(); ++i) pdu.time_stamp = (pdu.time_stamp << 8) | ticks.position()[i];
    return ok;
  }
  default: return false;
  }
}

ScriptedMaster::ScriptedMaster() {
  listen_fd_ = kivtest::listen_loopback(port_);
  // A constructor that throws gets no destructor call, which is fine here because no descriptor is
  // open yet.
  if (listen_fd_ < 0) throw std::runtime_error("scripted master cannot listen");
}

ScriptedMaster::~ScriptedMaster() {
  close_connection();
  stop_listening();
}

// Setting the descriptor to -1 makes a second call harmless, so the destructor can follow an
// explicit call. A connection already accepted stays open.
void ScriptedMaster::stop_listening() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
}

void ScriptedMaster::close_connection() {
  if (conn_fd_ >= 0) ::close(conn_fd_);
  conn_fd_ = -1;
  pending_.clear();
}

// The current connection is dropped even if no new one arrives. poll() supplies the time limit
// that a blocking accept4() lacks.
bool ScriptedMaster::accept(std::chrono::milliseconds timeout) {
  close_connection();
  pollfd p{listen_fd_, POLLIN, 0};
  if (::poll(&p, 1, int(timeout.count())) <= 0) return false;
  conn_fd_ = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  return conn_fd_ >= 0;
}

// The deadline is fixed once, so a PDU that trickles in does not extend the wait. Buffered octets
// are tried before the clock and the socket, so a PDU that came together with an earlier one is
// returned even with a zero time-out.
std::optional<AgentPdu> ScriptedMaster::read(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    size_t size = 0;
    if (smux_frame(pending_, size) == FrameStatus::complete) {
      Bytes octets(pending_.begin(), pending_.begin() + long(size));
      pending_.erase(pending_.begin(), pending_.begin() + long(size));
      AgentPdu pdu;
      // A malformed PDU is still returned, with its type and raw octets; nullopt means that no
      // whole PDU was cut from the stream.
      if (!parse_agent_pdu(octets, pdu)) pdu.type = octets[0];
      return pdu;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (conn_fd_ < 0 || left.count() <= 0) return std::nullopt;
    pollfd p{conn_fd_, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) return std::nullopt;
    uint8_t buffer[4096];
    ssize_t got = ::recv(conn_fd_, buffer, sizeof buffer, 0);
    if (got <= 0) return std::nullopt;
    pending_.insert(pending_.end(), buffer, buffer + got);
  }
}

bool ScriptedMaster::wait_closed(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (conn_fd_ >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{conn_fd_, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) return false;
    uint8_t buffer[4096];
    ssize_t got = ::recv(conn_fd_, buffer, sizeof buffer, 0);
    // Zero is an orderly end of stream; an error such as a reset counts as closed too.
    if (got <= 0) return true;
  }
  return true;
}

// Octets already buffered count as traffic. An end of stream also makes the socket readable, so a
// connection the agent has closed is not quiet.
bool ScriptedMaster::quiet(std::chrono::milliseconds time) {
  if (!pending_.empty()) return false;
  pollfd p{conn_fd_, POLLIN, 0};
  return ::poll(&p, 1, int(time.count())) == 0;
}

bool ScriptedMaster::send(const Bytes &octets) {
  return conn_fd_ >= 0 && proto::send_all(conn_fd_, octets.data(), octets.size()) == ssize_t(octets.size());
}

// The steps follow the agent's registration order, and each of the four waits has its own default
// time-out of 5 seconds. On failure the connection is left as it is.
bool ScriptedMaster::register_agent(int32_t value, std::string *why) {
  auto fail = [why](const char *text) {
    if (why) *why = text;
    return false;
  };
  if (!accept()) return fail("no connection");
  auto open = read();
  if (!open || open->type != kSmuxSimpleOpen) return fail("no SimpleOpen");
  auto rreq = read();
  if (!rreq || rreq->type != kSmuxRReq) return fail("no RReq");
  if (!send(rrsp_pdu(value))) return fail("RRsp not sent");
  auto trap = read();
  if (!trap || trap->type != kSnmpTrap || trap->generic != kTrapColdStart) return fail("no coldStart");
  return true;
}

Bytes minimal_oid(const Oid &oid) {
  // The first two sub-identifiers share one octet, so 1.3 becomes 43 (0x2b); oid must have at
  // least two entries.
  Bytes content = {uint8_t(oid[0] * 40 + oid[1])};
  for (size_t i = 2; i < oid.size(); ++i) {
    uint32_t v = oid[i];
    Bytes groups;
    do {
      // Groups are built from the low end: the first one inserted ends up last and is the one
      // without the continuation bit. 300 gives 2c, then 82 in front of it: 82 2c. The do-while
      // makes 0 yield one octet.
      groups.insert(groups.begin(), uint8_t((v & 0x7F) | (groups.empty() ? 0 : 0x80)));
      v >>= 7;
    } while (v);
    content.insert(content.end(), groups.begin(), groups.end());
  }
  Bytes out = {kAsnObjectId};
  if (content.size() < 0x80) {
    out.push_back(uint8_t(content.size()));
  } else {
    put_length(out, content.size());
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// Every name is paired with the same value, which must be a complete element with tag and length.
// The two zeros after the request id are the error status and error index.
Bytes request_pdu(uint8_t type, int32_t request_id, const std::vector<Oid> &names, const Bytes &value) {
  Bytes list;
  for (const Oid &name : names) {
    Bytes vb = minimal_oid(name);
    vb.insert(vb.end(), value.begin(), value.end());
    Bytes seq = tlv(kAsnSequence, vb);
    list.insert(list.end(), seq.begin(), seq.end());
  }
  Bytes body = minimal_integer(request_id);
  Bytes zero = minimal_integer(0);
  body.insert(body.end(), zero.begin(), zero.end());
  body.insert(body.end(), zero.begin(), zero.end());
  Bytes seq = tlv(kAsnSequence, list);
  body.insert(body.end(), seq.begin(), seq.end());
  return tlv(type, body);
}

Bytes rrsp_pdu(int32_t value) {
  Bytes integer = minimal_integer(value);
  Bytes out = {kSmuxRRsp};
  out.insert(out.end(), integer.begin() + 1, integer.end());   // length and content, as Net-SNMP sends them
  return out;
}

} // namespace agent_test
