// A stand-in for a client on the launcher bridge. It opens the FIFOs the
// way a client does (requests for writing first, then replies for reading)
// in its working directory, then either
//   relay <socket>   passes raw bytes between a Unix socket and the FIFOs,
//                    so a test speaks the bridge byte by byte, or
//   <request>...     sends the requests in order and prints each reply:
//                    help <id>, run <command line>, state <pid>, and
//                    wait <seconds>, which only pauses.
// Usage: kiv_bridge_client <fifo prefix, ".ruk" or ".kiv"> relay <socket>
//        kiv_bridge_client <fifo prefix> <request>...
#include "protocol/bridge_msg.h"
#include "protocol/framing.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kReplyWaitMs = 10000; // a client waits 10 s for a reply header

int relay(int w2l, int l2w, const char *socket_path) {
  int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  if (sock < 0 || std::strlen(socket_path) >= sizeof addr.sun_path) return 1;
  std::strcpy(addr.sun_path, socket_path);
  if (::connect(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    std::perror(socket_path);
    return 1;
  }
  char buf[4096];
  for (;;) {
    pollfd fds[2] = {{sock, POLLIN, 0}, {l2w, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (fds[0].revents) {
      ssize_t n = ::read(sock, buf, sizeof buf);
      if (n <= 0) return 0; // the test is done with this client
      if (proto::send_all(w2l, buf, size_t(n)) < 0) return 0;
    }
    if (fds[1].revents) {
      ssize_t n = ::read(l2w, buf, sizeof buf);
      if (n <= 0) return 0; // the launcher has gone
      if (proto::send_all(sock, buf, size_t(n)) < 0) return 0;
    }
  }
}

bool exchange(int w2l, int l2w, const proto::BridgeMsgHeader &req, const std::string &payload,
              proto::BridgeMsgHeader &reply) {
  auto raw = proto::encode_bridge_header(req);
  if (proto::send_all(w2l, raw.data(), raw.size()) < 0) return false;
  if (!payload.empty() && proto::send_all(w2l, payload.data(), payload.size()) < 0) return false;
  pollfd p = {l2w, POLLIN, 0};
  if (::poll(&p, 1, kReplyWaitMs) <= 0) return false;
  uint8_t in[proto::kBridgeHeaderSize];
  if (proto::recv_exact(l2w, in, sizeof in) != ssize_t(sizeof in)) return false;
  proto::decode_bridge_header(in, reply);
  return proto::recv_discard(l2w, reply.length) == ssize_t(reply.length);
}

int script(int w2l, int l2w, int argc, char **argv) {
  for (int i = 0; i + 1 < argc; i += 2) {
    const std::string verb = argv[i], arg = argv[i + 1];
    proto::BridgeMsgHeader req;
    std::string payload;
    if (verb == "wait") {
      ::usleep(useconds_t(std::strtod(arg.c_str(), nullptr) * 1e6));
      continue;
    }
    if (verb == "help") {
      req.type = proto::kBridgeShowHelp;
      req.parameter = uint32_t(std::strtoul(arg.c_str(), nullptr, 0));
    } else if (verb == "state") {
      req.type = proto::kBridgeProcessState;
      req.parameter = uint32_t(std::strtoul(arg.c_str(), nullptr, 0));
    } else if (verb == "run") {
      req.type = proto::kBridgeRunCommand;
      payload = arg;
      req.length = uint32_t(payload.size());
    } else {
      std::fprintf(stderr, "kiv_bridge_client: unknown request %s\n", verb.c_str());
      return 2;
    }
    proto::BridgeMsgHeader reply;
    if (!exchange(w2l, l2w, req, payload, reply)) {
      std::printf("client: %s %s -> no reply\n", verb.c_str(), arg.c_str());
      return 1;
    }
    std::printf("client: %s %s -> status %d, parameter %u\n", verb.c_str(), arg.c_str(), int32_t(reply.status),
                reply.parameter);
    std::fflush(stdout);
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kiv_bridge_client <.ruk|.kiv> relay <socket> | <request>...\n");
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  const std::string prefix = argv[1];
  int w2l = ::open((prefix + "_w2l").c_str(), O_WRONLY | O_CLOEXEC);
  if (w2l < 0) {
    std::perror((prefix + "_w2l").c_str());
    return 1;
  }
  int l2w = ::open((prefix + "_l2w").c_str(), O_RDONLY | O_CLOEXEC);
  if (l2w < 0) {
    std::perror((prefix + "_l2w").c_str());
    return 1;
  }
  if (argc == 4 && std::strcmp(argv[2], "relay") == 0) return relay(w2l, l2w, argv[3]);
  return script(w2l, l2w, argc - 2, argv + 2);
}
