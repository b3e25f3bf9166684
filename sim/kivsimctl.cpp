// kivsimctl: the control tool of the simulated host. Sends one request over
// the host's control socket and prints the answer.
// Exit status: 0 done; 1 no simulated host answers; 2 refused or bad usage.
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using nlohmann::json;

namespace {

int usage() {
  std::fputs("Usage: kivsimctl [-s <socket>] <command> [arguments]\n"
             "  status\n"
             "  fail|pull|insert <controller> <channel> <target> [<lun>]\n"
             "  event <controller> <code> [<channel> <target> <lun> [<detail word>]]\n"
             "  inject <controller> sub-opcode|opcode|cdb <code> [<status>] [--count <n>] [--skip <n>]\n"
             "         [--no-sense|--transport|--unit-attention]\n"
             "  attention <sg> [<count>]\n"
             "  pair-fail|pair-restore <controller>\n"
             "  partner <controller> [<status>] [--freeze] [--after <ms>]\n"
             "  partner-release <controller>\n"
             "  path-fail|path-restore <sg>\n"
             "  plug <controller definition (JSON)>\n"
             "  reset-log <controller>\n"
             "  delete-ld <controller> <number>\n"
             "  create-ld <controller> <number> <raid> <channel>:<target>...\n"
             "  step <ms>\n"
             "  scale <factor>\n"
             "  journal [<entries>]\n"
             "The socket is -s, else $KIV_SIM_CONTROL, else $XDG_RUNTIME_DIR/kivsim.sock.\n",
             stderr);
  return 2;
}

bool number(const std::string &text, long long &value) {
  char *end = nullptr;
  errno = 0;
  value = std::strtoll(text.c_str(), &end, 0);
  return errno == 0 && end && *end == 0 && !text.empty();
}

// Builds the request; false on bad usage.
bool buildRequest(const std::vector<std::string> &a, json &req) {
  if (a.empty()) return false;
  const std::string &cmd = a[0];
  auto num = [&](size_t i, const char *key) {
    long long v;
    if (i >= a.size() || !number(a[i], v)) return false;
    req[key] = v;
    return true;
  };
  if (cmd == "status" && a.size() == 1) return req = {{"cmd", "status"}}, true;
  if ((cmd == "fail" || cmd == "pull" || cmd == "insert") && (a.size() == 4 || a.size() == 5)) {
    req = {{"cmd", cmd}, {"controller", a[1]}};
    return num(2, "channel") && num(3, "target") && (a.size() == 4 || num(4, "lun"));
  }
  if (cmd == "event" && (a.size() == 3 || a.size() == 6 || a.size() == 7)) {
    req = {{"cmd", "event"}, {"controller", a[1]}};
    return num(2, "code") && (a.size() == 3 || (num(3, "channel") && num(4, "target") && num(5, "lun"))) &&
           (a.size() != 7 || num(6, "detail_word"));
  }
  if (cmd == "inject" && a.size() >= 4) {
    req = {{"cmd", "inject"}, {"controller", a[1]}};
    std::string kind = a[2] == "sub-opcode" ? "sub_opcode" : a[2];
    if (kind != "sub_opcode" && kind != "opcode" && kind != "cdb") return false;
    if (!num(3, kind.c_str())) return false;
    for (size_t i = 4; i < a.size(); ++i) {
      if (a[i] == "--count") {
        if (!num(++i, "count")) return false;
      } else if (a[i] == "--skip") {
        if (!num(++i, "skip")) return false;
      } else if (a[i] == "--no-sense") {
        req["mode"] = "no_sense";
      } else if (a[i] == "--transport") {
        req["mode"] = "transport";
      } else if (a[i] == "--unit-attention") {
        req["mode"] = "unit_attention";
      } else if (!num(i, "status")) {
        return false;
      }
    }
    return true;
  }
  if (cmd == "attention" && (a.size() == 2 || a.size() == 3)) {
    req = {{"cmd", "unit_attention"}, {"sg", a[1]}};
    return a.size() == 2 || num(2, "count");
  }
  if ((cmd == "pair-fail" || cmd == "pair-restore" || cmd == "reset-log") && a.size() == 2) {
    std::string name = cmd == "pair-fail" ? "pair_fail" : cmd == "pair-restore" ? "pair_restore" : "reset_log";
    return req = {{"cmd", name}, {"controller", a[1]}}, true;
  }
  if (cmd == "partner" && a.size() >= 3) {
    req = {{"cmd", "partner"}, {"controller", a[1]}};
    size_t i = 2;
    if (a[2] != "--freeze" && a[2] != "--after" && !num(i++, "status")) return false;
    for (; i < a.size(); ++i) {
      if (a[i] == "--freeze") req["freeze"] = true;
      else if (a[i] != "--after" || !num(++i, "after_ms")) return false;
    }
    return true;
  }
  if (cmd == "partner-release" && a.size() == 2)
    return req = {{"cmd", "partner"}, {"controller", a[1]}, {"release", true}}, true;
  if ((cmd == "path-fail" || cmd == "path-restore") && a.size() == 2)
    return req = {{"cmd", cmd == "path-fail" ? "path_fail" : "path_restore"}, {"sg", a[1]}}, true;
  if (cmd == "plug" && a.size() == 2) {
    json definition = json::parse(a[1], nullptr, false);
    if (definition.is_discarded()) return false;
    return req = {{"cmd", "plug"}, {"controller", definition}}, true;
  }
  if (cmd == "delete-ld" && a.size() == 3) return req = {{"cmd", "delete_ld"}, {"controller", a[1]}}, num(2, "number");
  if (cmd == "create-ld" && a.size() >= 5) {
    req = {{"cmd", "create_ld"}, {"controller", a[1]}, {"members", json::array()}};
    if (!num(2, "number") || !num(3, "raid")) return false;
    for (size_t i = 4; i < a.size(); ++i) {
      size_t colon = a[i].find(':');
      long long channel, target;
      if (colon == std::string::npos || !number(a[i].substr(0, colon), channel) ||
          !number(a[i].substr(colon + 1), target))
        return false;
      req["members"].push_back({channel, target});
    }
    return true;
  }
  if (cmd == "step" && a.size() == 2) return req = {{"cmd", "step"}}, num(1, "ms");
  if (cmd == "scale" && a.size() == 2) {
    char *end = nullptr;
    double v = std::strtod(a[1].c_str(), &end);
    if (!end || *end) return false;
    return req = {{"cmd", "scale"}, {"value", v}}, true;
  }
  if (cmd == "journal" && a.size() <= 2) {
    req = {{"cmd", "journal"}};
    return a.size() == 1 || num(1, "last");
  }
  return false;
}

std::string address(const json &a) {
  return std::to_string(a[0].get<int>()) + ":" + std::to_string(a[1].get<int>()) + ":" + std::to_string(a[2].get<int>());
}

void printStatus(const json &r) {
  std::printf("time %.3f s, scale %g\n", r["time_ms"].get<double>() / 1000, r["scale"].get<double>());
  for (auto &c : r["controllers"]) {
    std::string paths;
    for (auto &p : c["paths"]) paths += (paths.empty() ? " paths " : ",") + p.get<std::string>();
    std::printf("controller %s: %s, type %d, unit %s, slot %d%s%s, %u events\n", c["id"].get<std::string>().c_str(),
                c["interface"].get<std::string>().c_str(), c["type"].get<int>(), c["unit"].get<std::string>().c_str(),
                c["slot"].get<int>(), paths.c_str(), c["failed"].get<bool>() ? ", FAILED" : "",
                c["next_event"].get<unsigned>());
  }
  for (auto &u : r["units"]) {
    std::printf("unit %s\n", u["id"].get<std::string>().c_str());
    for (auto &d : u["devices"])
      std::printf("  device %s type %d %s%s, %u blocks\n", address(d["address"]).c_str(), d["type"].get<int>(),
                  d["state"].get<std::string>().c_str(), d["present"].get<bool>() ? "" : " (pulled)",
                  d["blocks"].get<unsigned>());
    for (auto &d : u["logical_drives"]) {
      std::string members;
      for (auto &m : d["members"]) members += " " + address(m);
      std::printf("  logical drive %d: RAID %d, %s, members%s", d["number"].get<int>(), d["raid"].get<int>(),
                  d["state"].get<std::string>().c_str(), members.c_str());
      if (d["operation"] != "none")
        std::printf(", %s %d%%", d["operation"].get<std::string>().c_str(), d["progress"].get<int>());
      std::printf("\n");
    }
    std::string spares;
    for (auto &s : u["hot_spares"]) spares += " " + address(s);
    if (!spares.empty()) std::printf("  hot spares%s\n", spares.c_str());
  }
  for (auto &d : r["sg_disks"]) std::printf("plain disk %s\n", d.get<std::string>().c_str());
  for (auto &j : r["jbod_enclosures"]) std::printf("JBOD enclosure %s\n", j.get<std::string>().c_str());
}

} // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string socketPath;
  if (args.size() >= 2 && args[0] == "-s") {
    socketPath = args[1];
    args.erase(args.begin(), args.begin() + 2);
  } else if (const char *env = std::getenv("KIV_SIM_CONTROL"); env && *env) {
    socketPath = env;
  } else if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    socketPath = std::string(runtime) + "/kivsim.sock";
  }
  json request;
  if (!buildRequest(args, request)) return usage();

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (socketPath.empty() || socketPath.size() >= sizeof addr.sun_path || fd < 0) {
    std::fprintf(stderr, "kivsimctl: no simulated host (no control socket)\n");
    return 1;
  }
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size());
  if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    std::fprintf(stderr, "kivsimctl: no simulated host at %s: %s\n", socketPath.c_str(), std::strerror(errno));
    return 1;
  }
  std::string line = request.dump() + "\n", reply;
  if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) {
    std::fprintf(stderr, "kivsimctl: %s: %s\n", socketPath.c_str(), std::strerror(errno));
    return 1;
  }
  char chunk[4096];
  ssize_t n;
  while (reply.find('\n') == std::string::npos && (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0) reply.append(chunk, size_t(n));
  ::close(fd);
  json r = json::parse(reply, nullptr, false);
  if (r.is_discarded() || !r.is_object()) {
    std::fprintf(stderr, "kivsimctl: no answer from %s\n", socketPath.c_str());
    return 1;
  }
  if (!r.value("ok", false)) {
    std::fprintf(stderr, "kivsimctl: %s\n", r.value("error", std::string("refused")).c_str());
    return 2;
  }
  const std::string &cmd = request["cmd"].get_ref<const std::string &>();
  if (cmd == "status") {
    printStatus(r);
  } else if (cmd == "journal") {
    for (auto &e : r["entries"])
      std::printf("%10.3f %-16s %-7s %s -> %s\n", e["ms"].get<double>() / 1000, e["where"].get<std::string>().c_str(),
                  e["kind"].get<std::string>().c_str(), e["bytes"].get<std::string>().c_str(),
                  e["status"].get<std::string>().c_str());
  } else {
    r.erase("ok");
    std::printf("ok%s%s\n", r.empty() ? "" : " ", r.empty() ? "" : r.dump().c_str());
  }
  return 0;
}
