/*
 * Turns the command line into pairs of child settings and hands them to the caller's spawn
 * function. Options change the running values in opts, each -h copies those values into two queued
 * children, and the queue is spawned only after parsing has ended without a refusal. A refusal
 * prints the usage text with the values reached so far and ends with status 2.
 */
#include "events/forwarder_options.h"

#include <utility>
#include <vector>

#include "vxllib/vxl_getopt.h"
#include "vxllib/vxl_support.h"

namespace kivev {

namespace {

// Both bounds are inclusive, and value is written only on success, so a refused number leaves the
// caller's variable as it was.
bool parse_number(const char *text, int32_t low, int32_t high, int32_t &value) {
  int32_t v = 0;
  if (!text || vxl::vxl_atoik(text, &v) != 0 || v < low || v > high) return false;
  value = v;
  return true;
}

} // namespace

void usage(FILE *out, const char *text, unsigned keepalive_seconds, uint16_t ipc_port) {
  if (!out) return;
  fprintf(out, "%s\n", text);
  fprintf(out,
          "usages: kivevent [-s <scantime>] [-e <port>] [-i <port>] -h <hostname> \n"
          "[-g <driver port>] [-k <timeinterval>]...\n\n"
          "Possible Arguments (<> indicates the argument's value; \n"
          "                    [] indicates optional arguments):\n"
          "-k <timeinterval>: Enable server keep alive feature, time interval\n"
          "                   in seconds, default %u\n"
          "-e <port>        : Port address for Ulmar connection, default %u\n"
          "-i <port>        : Port address for Tolva connection, default %u\n"
          "-s <scantime>    : Scantime interval if system connection fails, \n"
          "                   default %u seconds.\n"
          "-h <hostname>    : Event destination system name, may be repeated.\n"
          "-g <port>        : Port number for IPC with driver, default %d\n\n"
          "NOTE:\n"
          "  The parameters can repeat. For each parameter set, there will be a child \n"
          "  process/thread created. The parameter order should be as follows:\n"
          "  scantime, Ulmar port, Tolva port, and hostname. When parameter hostname \n"
          "  comes, it will start a child process/thread. The child will operate on \n"
          "  the parameter set.\n\n",
          keepalive_seconds, unsigned(kDefaultSanPort), unsigned(kDefaultHostPort), kDefaultRetrySeconds,
          int(ipc_port));
  fflush(out);
}

std::optional<int> getargs(int argc, char *argv[], ForwarderOptions &opts, const SpawnFn &spawn, FILE *out) {
  auto refuse = [&](const char *text) {
    usage(out, text, opts.keepalive_seconds, opts.ipc_port);
    return 2;
  };
  // Every child is started only once the whole line is good: a bad option
  // after a -h must not leave that host's children running.
  std::vector<std::pair<ChildSettings, uint16_t>> children;
  vxl::vxl_getopt_reset();
  for (int c; (c = vxl::vxl_getopt(argc, argv, "h:k:e:i:s:z:g:")) != -1;) {
    const char *value = vxl::optarg;
    int32_t n = 0;
    switch (c) {
    // The settings are copied here, so later options do not reach this host: with "-k 30 -h a -k
    // 60 -h b", a's children get 30 and b's get 60.
    case 'h': {
      ChildSettings child;
      child.host = value ? value : "";
      child.retry_seconds = opts.retry_seconds;
      child.keepalive_seconds = opts.keepalive_seconds;
      child.verbose = opts.verbose;
      child.port = opts.san_port;
      children.emplace_back(child, opts.ipc_port);
      child.port = opts.host_port;
      children.emplace_back(child, opts.ipc_port);
      ++opts.hosts;
      break;
    }
    case 'k':
      // 0 is accepted and turns the keep-alive off.
      if (!parse_number(value, 0, INT32_MAX, n)) return refuse(value);
      opts.keepalive_seconds = unsigned(n);
      break;
    case 's':
      // The upper limit, 429496729, fits int32_t, so the cast keeps its value; 0 passes and
      // becomes 7 in the child.
      if (!parse_number(value, 0, int32_t(kMaxRetrySeconds), n)) return refuse(value);
      opts.retry_seconds = unsigned(n);
      break;
    case 'e':
      // Port 0 passes here; the child started for it refuses it and ends with kExitUsage, while
      // the host's other child can still run.
      if (!parse_number(value, 0, 65535, n)) return refuse(value);
      opts.san_port = uint16_t(n);
      break;
    case 'i':
      if (!parse_number(value, 0, 65535, n)) return refuse(value);
      opts.host_port = uint16_t(n);
      break;
    case 'g':
      if (!parse_number(value, 1, 65535, n)) return refuse(value);
      opts.ipc_port = uint16_t(n);
      break;
    case 'z':
      if (!parse_number(value, INT32_MIN, INT32_MAX, n)) return refuse(value);
      opts.verbose = n != 0;
      break;
    default:
      return refuse("Unknown argument");
    }
  }
  if (opts.hosts == 0) return refuse("KIVEVENT: No host or invalid port address");
  // Each child keeps the IPC port from its own -h; opts.ipc_port holds the last -g, which can
  // differ.
  for (const auto &[child, ipc_port] : children) spawn(child, ipc_port);
  return std::nullopt;
}

} // namespace kivev
