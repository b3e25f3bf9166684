// The names that set the two launchers apart. `rukstart` starts the SAN
// client `rukcl`, `kivstart` the host client `kiv2cl`; everything else is
// one program.
#pragma once

#include "launcher/help_topics.h"

#include <span>

namespace launcher {

struct LauncherProfile {
  const char *program;    // heads messages; the executable name of a running launcher
  const char *user_dir;   // per-user directory in HOME
  const char *fifo_w2l;   // requests, client to launcher
  const char *fifo_l2w;   // replies, launcher to client
  std::span<const char *const> doLinkList; // linked from "<install>/windows"
  std::span<const char *const> doCopyList; // copied from "<install>/windows"
  const char *client;     // default client program, beside the launcher
  const char *title;      // title of the question and name in messages
  const char *install_dir;   // built-in install folder
  const char *install_env;   // setting that overrides install_dir
  const char *client_env;    // setting: the client command line
  const char *question_env;  // setting: the program that asks the question
  std::span<const HelpTopic> KivHelpIndex;
};

const LauncherProfile &ruk_profile();
const LauncherProfile &kiv_profile();

} // namespace launcher
