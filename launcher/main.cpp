// rukstart and kivstart: one source, built once with each profile
// (LAUNCHER_PROFILE names ruk_profile or kiv_profile).
#include <cstdio>

#include "launcher/launcher.h"
#include "protocol/std_streams.h"

int main(int argc, char **argv) {
  // Before anything opens a descriptor.
  proto::OpenClosedStandardStreams();
  const auto &profile = launcher::LAUNCHER_PROFILE();
  // Settings come from the environment only: an argument is a mistake
  // (a "--help" must not start the client).
  if (argc > 1) {
    std::fprintf(stderr, "%s: takes no arguments ('%s'); its settings are environment variables\n",
                 profile.program, argv[1]);
    return 2;
  }
  return launcher::run(profile);
}
