// The whole start-up and run of kivagent over a given data side, so the
// installed program and test builds share one path.
#pragma once

#include <cstdint>

#include "agent/agent_services.h"

namespace agent {

// Options, settings file, definitions file, cache start, the first
// connection, signal handlers and the main loop. Returns the exit status:
// 0 after SIGHUP, SIGINT or SIGTERM; 1 for a bad settings file, an
// unreadable definitions file, a failed cache start or a master that
// refuses the connection; 255 when the main loop's select fails.
int agent_main(int argc, char **argv, AgentServices &services, uint32_t enterprise);

} // namespace agent
