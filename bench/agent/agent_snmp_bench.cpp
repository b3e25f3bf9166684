// Times SNMP requests from one persistent UDP session: GETs of one object of
// kivagent (the first instance under a column) and a walk of one of its
// tables (both through snmpd and SMUX), against GETs of snmpd's own
// sysUpTime.0 and a walk of as many of snmpd's own objects, and prints both
// with their ratio.
//
//   agent_snmp_bench <host:port> <community> <column OID> <table OID> [count]
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Name {
  oid sub[MAX_OID_LEN];
  size_t len = MAX_OID_LEN;
};

bool parse(const char *text, Name &name) {
  name.len = MAX_OID_LEN;
  return read_objid(text, name.sub, &name.len) != 0;
}

// One request of type on name; on success the answer's name goes to next.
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

// Mean microseconds of count GETs of name; negative on a failure.
double time_gets(void *session, const Name &name, int count) {
  auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    if (!exchange(session, SNMP_MSG_GET, name, nullptr)) return -1;
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

// Walks from root with GETNEXT while the answers stay under root (or for
// limit steps when limit > 0); the count of objects and the time taken.
struct Walk {
  int objects = 0;
  double millis = 0;
};
Walk walk(void *session, const Name &root, int limit) {
  Walk w;
  Name at = root;
  auto start = Clock::now();
  for (;;) {
    Name next;
    if (!exchange(session, SNMP_MSG_GETNEXT, at, &next)) break;
    if (limit <= 0 && (next.len < root.len || snmp_oid_compare(next.sub, root.len, root.sub, root.len) != 0)) break;
    ++w.objects;
    at = next;
    if (limit > 0 && w.objects >= limit) break;
  }
  w.millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return w;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <host:port> <community> <column OID> <table OID> [count]\n", argv[0]);
    return 2;
  }
  int count = argc > 5 ? std::atoi(argv[5]) : 2000;
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
  netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_OID_OUTPUT_FORMAT, NETSNMP_OID_OUTPUT_NUMERIC);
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
  if (!session) {
    std::fprintf(stderr, "cannot open an SNMP session to %s\n", argv[1]);
    return 1;
  }

  Name column, table, first, uptime, own_root;
  if (!parse(argv[3], column) || !parse(argv[4], table) || !parse(".1.3.6.1.2.1.1.3.0", uptime) ||
      !parse(".1.3.6.1.2.1", own_root)) {
    std::fprintf(stderr, "bad OID\n");
    return 1;
  }
  if (!exchange(session, SNMP_MSG_GETNEXT, column, &first)) {
    std::fprintf(stderr, "the agent's column answers nothing\n");
    return 1;
  }

  double agent_get = time_gets(session, first, count);
  double own_get = time_gets(session, uptime, count);
  Walk agent_walk = walk(session, table, 0);
  Walk own_walk = walk(session, own_root, agent_walk.objects);
  snmp_sess_close(session);
  if (agent_get < 0 || own_get < 0 || agent_walk.objects == 0) {
    std::fprintf(stderr, "a request failed\n");
    return 1;
  }
  char first_text[256];
  snprint_objid(first_text, sizeof first_text, first.sub, first.len);
  std::printf("GET of %s, %d requests: kivagent %.1f us, snmpd sysUpTime.0 %.1f us, ratio %.2f\n", first_text,
              count, agent_get, own_get, agent_get / own_get);
  std::printf("walk of %d objects: kivagent %.1f ms, snmpd's own %.1f ms (%d objects), ratio %.2f\n",
              agent_walk.objects, agent_walk.millis, own_walk.millis, own_walk.objects,
              agent_walk.millis / own_walk.millis);
  return 0;
}
