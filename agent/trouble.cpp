/*
 * Sends one trouble line to stderr, then syslog.
 */
#include "agent/trouble.h"

#include <cstdio>
#include <syslog.h>

namespace agent {

void report_trouble(const std::string &line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  // The fixed format keeps percent signs in line literal.
  syslog(LOG_ERR, "%s", line.c_str());
}

} // namespace agent
