// What the agent tells an administrator about its links: on standard error
// and in the system log (facility daemon, as the agent's start-up opens
// it), so a refusal is seen whether or not anyone reads standard error.
#pragma once

#include <string>

namespace agent {

// One line (no newline needed) on standard error and in the system log.
void report_trouble(const std::string &line);

} // namespace agent
