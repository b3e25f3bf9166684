// The launcher's side of the bridge: requests in on ".ruk_w2l", replies out
// on ".ruk_l2w", and the three services.
#include "launcher/launcher.h"
#include "launcher/process.h"
#include "launcher/signals.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace launcher {

namespace {

// Both FIFOs are non-blocking; every wait goes through wait_fd so a stop
// signal ends it. Returns the bytes read (fewer at end of file), or -1.
ssize_t read_full(int fd, void *buf, size_t n) {
  auto *p = static_cast<char *>(buf);
  size_t got = 0;
  while (got < n) {
    // Wait first: a FIFO whose writer has not come yet reads as end of file.
    if (wait_fd(fd, POLLIN, -1) < 0) return -1;
    ssize_t r = ::read(fd, p + got, n - got);
    if (r > 0) got += size_t(r);
    else if (r == 0) break;
    else if (errno != EAGAIN && errno != EINTR) return -1;
  }
  return ssize_t(got);
}

int write_full(int fd, const void *buf, size_t n) {
  auto *p = static_cast<const char *>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::write(fd, p + done, n - done);
    if (r > 0) {
      done += size_t(r);
    } else if (r < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (wait_fd(fd, POLLOUT, -1) < 0) return -1;
    } else {
      return -1; // EPIPE: the client has gone
    }
  }
  return 0;
}

// A child of the group: the launcher's signals undone, the FIFOs closed.
void become_group_child(LauncherState &s) {
  reset_child_signals();
  ClosePipes(s);
  ::setpgid(0, s.pgid);
}

} // namespace

int ReceiveKivRequest(LauncherState &s, KivRequest &req) {
  uint8_t raw[proto::kBridgeHeaderSize];
  if (read_full(s.gfp[kRequestFifo], raw, sizeof raw) != ssize_t(sizeof raw)) return -1;
  proto::decode_bridge_header(raw, req.hdr);
  // The length comes from the client: checked before anything is sized by it.
  if (req.hdr.length > kMaxRequestPayload) {
    std::fprintf(stderr, "%s: request payload of %u bytes refused\n", s.profile.program, req.hdr.length);
    return -1;
  }
  req.payload.resize(req.hdr.length); // std::string keeps a NUL behind it
  if (req.hdr.length != 0 &&
      read_full(s.gfp[kRequestFifo], req.payload.data(), req.hdr.length) != ssize_t(req.hdr.length))
    return -1;
  return 0;
}

int SendKivReply(LauncherState &s, const proto::BridgeMsgHeader &reply) {
  auto raw = proto::encode_bridge_header(reply);
  return write_full(s.gfp[kReplyFifo], raw.data(), raw.size());
}

pid_t execCommand(LauncherState &s, const char *command) {
  pid_t pid = ::fork();
  if (pid != 0) return pid < 0 ? -1 : pid;
  become_group_child(s);
  ::execl("/bin/sh", "sh", "-c", command, static_cast<char *>(nullptr));
  std::perror("/bin/sh");
  ::_exit(127);
}

std::string getHelpFile(const LauncherState &s, uint32_t id) {
  const char *page = find_help_page(s.profile.KivHelpIndex, id);
  if (!page) return {};
  return help_page_target(s.install_dir + "/html", page);
}

int execHelp(LauncherState &s, uint32_t id) {
  // A topic the table does not know opens the contents page, as the
  // client does without the launcher.
  if (!find_help_page(s.profile.KivHelpIndex, id)) id = 0;
  const char *page = find_help_page(s.profile.KivHelpIndex, id);
  if (!page) return -1;
  // The viewer's own failure is not seen here: a page that is not there is
  // refused before it runs, so the client can say so.
  const std::string file = s.install_dir + "/html/" + help_page_file(page);
  struct stat st;
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const std::string path = getHelpFile(s, id);
  pid_t pid = ::fork();
  if (pid != 0) return pid < 0 ? -1 : 0;
  become_group_child(s);
  // xdg-open hands the page to a running browser or starts one ($BROWSER).
  ::execlp("xdg-open", "xdg-open", path.c_str(), static_cast<char *>(nullptr));
  std::perror("xdg-open");
  ::_exit(0);
}

void KivMainLoop(LauncherState &s) {
  KivRequest req;
  while (ReceiveKivRequest(s, req) == 0) {
    uint32_t parameter = req.hdr.parameter;
    uint32_t status = proto::kBridgeStatusFailed;
    switch (req.hdr.type) {
    case proto::kBridgeRunCommand: {
      // A NUL inside the payload ends the command line there.
      pid_t pid = execCommand(s, req.payload.c_str());
      if (pid > 0) {
        parameter = uint32_t(pid);
        status = proto::kBridgeStatusOk;
      }
      break;
    }
    case proto::kBridgeProcessState:
      status = req.hdr.parameter <= uint32_t(INT_MAX) && isProcAlive(pid_t(req.hdr.parameter))
                   ? proto::kBridgeStatusRunning
                   : proto::kBridgeStatusNotRunning;
      break;
    case proto::kBridgeShowHelp:
      status = execHelp(s, req.hdr.parameter) == 0 ? proto::kBridgeStatusOk : proto::kBridgeStatusFailed;
      break;
    default:
      break; // unknown type: -1
    }
    if (SendKivReply(s, proto::make_bridge_reply(req.hdr, parameter, status)) != 0) break;
  }
}

} // namespace launcher
