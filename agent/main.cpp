// kivagent: publishes the host's array controllers as an SNMP MIB subtree
// through the local master agent (SMUX, RFC 1227).
#include "agent/agent_main.h"
#include "agent/driver_services.h"

int main(int argc, char **argv) {
  agent::DriverAgentServices services(KIV_ENTERPRISE_NUMBER);
  return agent::agent_main(argc, argv, services, KIV_ENTERPRISE_NUMBER);
}
