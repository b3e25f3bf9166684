// kivagent over kivdrvd, with poll passes of 0.4 s instead of 4 s, so the
// tests of traps and of the link see several passes quickly.
#include "agent/agent_main.h"
#include "agent/driver_services.h"

int main(int argc, char **argv) {
  agent::DriverAgentServices services(KIV_ENTERPRISE_NUMBER, agent::PollTiming{100, 4});
  return agent::agent_main(argc, argv, services, KIV_ENTERPRISE_NUMBER);
}
