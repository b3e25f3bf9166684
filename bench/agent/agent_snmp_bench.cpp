// SNMP requests to kivagent through snmpd (SMUX) and on to kivdrvd, beside
// snmpd answering its own objects, all from one persistent UDP session
// (Net-SNMP's library) in the same run:
//   GET of one of the agent's objects beside GET of sysUpTime.0 (p50; goal
//     at most 1.2 times);
//   the walk of the agent's whole subtree beside a walk of as many of
//     snmpd's own objects from a fixed start (the first objects of mib-2),
//     each walk repeated from its start, per object (mean; goal at most 2
//     times).
// Every answer is checked: an error status or an exception value ends the
// run.
//
//   agent_snmp_bench <host:port> <community> <agent subtree OID> <agent object OID>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/compare.h"

namespace {

struct Name {
  oid sub[MAX_OID_LEN];
  size_t len = MAX_OID_LEN;
  bool under(const Name &root) const {
    return len >= root.len && snmp_oid_compare(sub, root.len, root.sub, root.len) == 0;
  }
};

bool parse(const char *text, Name &name) {
  name.len = MAX_OID_LEN;
  return read_objid(text, name.sub, &name.len) != 0;
}

// One request of type on name; true when it was answered without an error
// or exception, the answer's name then in next.
bool exchange(void *session, int type, const Name &name, Name *next) {
  netsnmp_pdu *pdu = snmp_pdu_create(type);
  snmp_add_null_var(pdu, name.sub, name.len);
  netsnmp_pdu *response = nullptr;
  int status = snmp_sess_synch_response(session, pdu, &response);
  bool ok = status == STAT_SUCCESS && response && response->errstat == SNMP_ERR_NOERROR && response->variables &&
            response->variables->type != SNMP_NOSUCHOBJECT && response->variables->type != SNMP_NOSUCHINSTANCE &&
            response->variables->type != SNMP_ENDOFMIBVIEW;
  if (ok && next) {
    next->len = response->variables->name_length;
    std::copy(response->variables->name, response->variables->name + next->len, next->sub);
  }
  if (response) snmp_free_pdu(response);
  return ok;
}

// A walk under root, one GETNEXT per step; after `length` objects, or past
// the root's last object, it starts again from the root, so that every
// round visits the same objects.
class Walk {
public:
  Walk(void *session, const Name &root) : session_(session), root_(root), at_(root) {}
  void set_length(size_t length) { length_ = length; }
  bool step() {
    if (length_ && walked_ == length_) restart();
    Name next;
    if (!exchange(session_, SNMP_MSG_GETNEXT, at_, &next)) return false;
    if (!next.under(root_)) {
      restart();
      if (!exchange(session_, SNMP_MSG_GETNEXT, at_, &at_) || !at_.under(root_)) return false;
    } else {
      at_ = next;
    }
    ++walked_;
    return true;
  }
  // The objects under root (a walk of its own).
  size_t count() {
    Name at = root_, next;
    size_t n = 0;
    while (exchange(session_, SNMP_MSG_GETNEXT, at, &next) && next.under(root_)) {
      at = next;
      ++n;
    }
    return n;
  }

private:
  void restart() {
    at_ = root_;
    walked_ = 0;
  }
  void *session_;
  Name root_, at_;
  size_t length_ = 0, walked_ = 0;
};

} // namespace

int main(int argc, char **argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <host:port> <community> <agent subtree OID> <agent object OID>\n", argv[0]);
    return 2;
  }
  const kivbench::Plan plan = kivbench::Plan::from_environment(50, 10);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
  init_snmp("agent_snmp_bench");
  netsnmp_session settings;
  snmp_sess_init(&settings);
  settings.peername = argv[1];
  settings.version = SNMP_VERSION_2c;
  std::string community = argv[2];
  settings.community = reinterpret_cast<u_char *>(community.data());
  settings.community_len = community.size();
  settings.timeout = 2000000;
  settings.retries = 1;
  void *session = snmp_sess_open(&settings);
  const std::string get_row = "kivagent GET through snmpd, p50 / snmpd's sysUpTime.0";
  const std::string walk_row = "kivagent walk of its subtree through snmpd, per object / snmpd's own objects";
  Name subtree, object, uptime, own;
  if (!session || !parse(argv[3], subtree) || !parse(argv[4], object) || !parse(".1.3.6.1.2.1.1.3.0", uptime) ||
      !parse(".1.3.6.1.2.1", own)) {
    kivbench::print_failed(get_row, "no SNMP session or a bad OID");
    return 1;
  }
  // One client: it, snmpd, kivagent and kivdrvd share a CPU (run.sh names them).
  if (!kivbench::share_cpu_with_peers()) std::fprintf(stderr, "agent_snmp_bench: the servers could not share a CPU\n");
  int status = 0;
  std::string why;
  if (kivbench::wanted(get_row)) {
    auto get = [&](const Name &name) { return [&, name] { return exchange(session, SNMP_MSG_GET, name, nullptr); }; };
    auto c = kivbench::compare(
        plan, 1, kivbench::Statistic::p50, [&](int) { return kivbench::Step(get(object)); },
        [&](int) { return kivbench::Step(get(uptime)); }, why);
    if (c) {
      char note[96];
      snprintf(note, sizeof note, "p50 %.0f us beside %.0f us", c->product_us.median, c->baseline_us.median);
      kivbench::print_row({get_row, c->ratio, "x", 1.2, note});
    } else {
      kivbench::print_failed(get_row, why);
      status = 1;
    }
  }
  if (kivbench::wanted(walk_row)) {
    Walk agent(session, subtree), snmpd(session, own);
    const size_t objects = agent.count();
    agent.set_length(objects);
    snmpd.set_length(objects);
    kivbench::Plan walk_plan = plan;
    walk_plan.per_block = int(objects); // a block walks the agent's whole subtree
    auto c = objects == 0 ? std::nullopt
                          : kivbench::compare(
                                walk_plan, 1, kivbench::Statistic::mean,
                                [&](int) { return kivbench::Step([&] { return agent.step(); }); },
                                [&](int) { return kivbench::Step([&] { return snmpd.step(); }); }, why);
    if (c) {
      char note[128];
      snprintf(note, sizeof note, "%zu objects, %.0f us each beside %.0f us", objects, c->product_us.median,
               c->baseline_us.median);
      kivbench::print_row({walk_row, c->ratio, "x", 2.0, note});
    } else {
      kivbench::print_failed(walk_row, objects == 0 ? "the agent's subtree answers nothing" : why);
      status = 1;
    }
  }
  snmp_sess_close(session);
  return status;
}
