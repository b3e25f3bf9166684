// The launcher: prepares the per-user directory, starts the client in the
// launcher's process group, serves its bridge requests and cleans up.
#pragma once

#include "launcher/profile.h"
#include "protocol/bridge_msg.h"

#include <string>
#include <sys/types.h>

namespace launcher {

// Exit status of a failed start.
inline constexpr int kStartFailed = 255;

// The most payload a request may carry; a longer one ends the request loop
// before anything is allocated for it.
inline constexpr uint32_t kMaxRequestPayload = 64 * 1024;

// Indexes of the two FIFO descriptors in LauncherState::gfp.
inline constexpr int kRequestFifo = 0; // ".ruk_w2l", read
inline constexpr int kReplyFifo = 1;   // ".ruk_l2w", written

struct LauncherState {
  explicit LauncherState(const LauncherProfile &p) : profile(p) {}

  const LauncherProfile &profile;
  std::string install_dir;    // "windows" and "html" lie under it
  std::string client_command; // run with "/bin/sh -c"
  std::string question;       // program word of the clean-up question
  std::string lock_name;      // ".lock-<host>"
  pid_t pgid = 0;             // the launcher leads its own group
  pid_t wpid = 0;             // the child that runs the client
  int gfp[2] = {-1, -1};
};

// One request, used again for every request: the header and the payload
// with a NUL kept behind it.
struct KivRequest {
  proto::BridgeMsgHeader hdr;
  std::string payload;
};

// Runs the launcher with the settings of the environment and returns its
// exit status: 0 after a normal end or a stop signal, kStartFailed when the
// start failed.
int run(const LauncherProfile &profile);

// The start: per-user directory, process group, makeFifo, signal
// handlers, the client child, the FIFO opens. Returns 0, or -1 (message
// printed, unless a stop signal ended the opens).
int ForkExeKiv(LauncherState &s);

// Lock check and FIFO creation, then the lock file. When the lock names a
// living launcher of this build and user, asks whether to clean its group
// up first. Returns 0, or -1 after a message.
int makeFifo(LauncherState &s);

// Serves requests until end of file, a short or oversized request, a
// failed reply or a stop signal.
void KivMainLoop(LauncherState &s);

// Reads one request: the header, then the payload when its length is not
// 0. Returns 0, or -1 on end of file, a short read, a payload length above
// kMaxRequestPayload, a read error or a stop signal.
int ReceiveKivRequest(LauncherState &s, KivRequest &req);

// Writes one reply header (replies carry no payload). Returns 0 or -1.
int SendKivReply(LauncherState &s, const proto::BridgeMsgHeader &reply);

// Starts command in a child of the group. Returns its process id, or -1
// when the fork failed.
pid_t execCommand(LauncherState &s, const char *command);

// Hands the page of help topic id (of topic 0, the contents, for an id the
// table lacks) to "xdg-open" in a child of the group. Returns 0 when the
// child was forked, -1 when the page is not a regular file under
// "<install>/html" or the fork failed.
int execHelp(LauncherState &s, uint32_t id);

// What the browser is given for help topic id: the path of its page under
// "<install>/html", or a file URL with the section's anchor when the topic
// is a control's (launcher::help_page_target); "" when the table has no
// such id.
std::string getHelpFile(const LauncherState &s, uint32_t id);

// Closes whichever FIFO descriptors are open.
void ClosePipes(LauncherState &s);

// Clean-up and exit: SIGTERM to the group, at most 5 s for it to end,
// SIGKILL to whatever remains, FIFOs and lock file removed, exit with
// status.
[[noreturn]] void TermKiv(LauncherState &s, int status);

} // namespace launcher
