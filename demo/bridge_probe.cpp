// rukcl-bridge-probe and kiv2cl-bridge-probe <request>...: stand in for
// rukcl or kiv2cl under its launcher (one source, built once per client).
// The probe takes the client's start-up steps (open the launcher bridge,
// else load the mail library), then runs the requests in order through the
// client's bridge and mail code and prints one line for each:
//   help <command> <control id> <data>   a help request through the help
//                                        routine; data is the topic for
//                                        command 1, else pairs "c:t,c:t"
//   run <command line>                   RunHostCommand
//   state <pid|last>                     QueryHostProcess (last: the last run's pid)
//   wait-state <pid|last> <state> <s>    QueryHostProcess until it gives state (s seconds)
//   race <n>                             two threads, n process queries each:
//                                        the last run's pid (running) and a
//                                        pid that runs nowhere
//   mail <recipients> <note>             SendAlertMail without a subject
// and kiv2cl-bridge-probe's alert scripts:
//   mail-script <recipients> <subject> <note> <script>
//                                        SendAlertMail with a user script
//   fax <numbers> <name> <message> <script>
//                                        SendAlertFax (empty script: none)
//   wait-file <path> <s>                 waits until path exists (s seconds)
// The mail settings come from the data folder's "platform.ini"
// ($KIV_CLIENT_HOME). Exits 0 when every request was served, else 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "clients/common/events/alert_mail.h"
#include "clients/common/link/host_bridge.h"
#include "clients/platform/data_folder.h"
#include "clients/platform/help.h"
#include "launcher/help_topics.h"
#if KIV_HOST_PROBE
#include "clients/host/events/alert_senders.h"
#include "clients/host/shell/host_bridge.h"
#else
#include "clients/san/link/host_bridge.h"
#endif

namespace {

// The client's names and start-up steps.
#if KIV_HOST_PROBE
constexpr const char *kProbe = "kiv2cl-bridge-probe";
struct Client {
  plat::HelpRouter router{launcher::kiv2cl_help_topics(), plat::ClientDataFolder("kiv2cl")};
  Client() {
    common::SetMailSetup(host::KivMailSetup("Kiv Alert! "));
    host::SetMessageFileFolder(plat::ClientDataFolder("kiv2cl"));
  }
  int Open() { return host::OpenHostBridge(host::TheApp(), &router); }
  void Close() { host::CloseHostBridge(host::TheApp(), &router); }
};
#else
constexpr const char *kProbe = "rukcl-bridge-probe";
struct Client {
  plat::HelpRouter router{launcher::rukcl_help_topics(), plat::ClientDataFolder("rukcl")};
  Client() { common::SetMailSetup(san::RukMailSetup(san::TheClientContext())); }
  int Open() { return san::OpenHostBridge(san::TheClientContext(), &router); }
  void Close() { san::CloseHostBridge(san::TheClientContext(), &router); }
};
#endif

constexpr uint32_t kNowherePid = 0x7FFFFFF0;

uint32_t PidArg(const std::string &arg, uint32_t last) {
  return arg == "last" ? last : uint32_t(std::strtoul(arg.c_str(), nullptr, 0));
}

// "c:t,c:t" as a pair list ending with control id 0.
std::vector<uint32_t> Pairs(const std::string &text) {
  std::vector<uint32_t> pairs;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(at, end - at);
    const size_t colon = pair.find(':');
    if (colon != std::string::npos) {
      pairs.push_back(uint32_t(std::strtoul(pair.substr(0, colon).c_str(), nullptr, 0)));
      pairs.push_back(uint32_t(std::strtoul(pair.substr(colon + 1).c_str(), nullptr, 0)));
    }
    at = end + 1;
  }
  pairs.push_back(0);
  pairs.push_back(0);
  return pairs;
}

// Two threads ask at once; a reply that reached the wrong one shows as a
// wrong state or a failed exchange. Returns the wrong answers.
int Race(uint32_t running_pid, int rounds) {
  auto ask = [rounds](uint32_t pid, uint32_t expected, int *wrong) {
    for (int i = 0; i < rounds; ++i) {
      uint32_t state = 12345;
      if (common::QueryHostProcess(pid, &state) != 1 || state != expected) ++*wrong;
    }
  };
  int wrong_a = 0, wrong_b = 0;
  std::thread a(ask, running_pid, common::kStillActive, &wrong_a);
  std::thread b(ask, kNowherePid, 0u, &wrong_b);
  a.join();
  b.join();
  return wrong_a + wrong_b;
}

} // namespace

int main(int argc, char **argv) {
  Client client;
  if (client.Open() == 0) {
    std::printf("probe: bridge open\n");
  } else {
    std::printf("probe: no launcher bridge\n");
    common::LoadMapiLibrary();
  }
  std::fflush(stdout);

  int failed = 0;
  uint32_t last_pid = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string verb = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (verb == "help") {
      const uint32_t command = uint32_t(std::strtoul(next().c_str(), nullptr, 0));
      const uint32_t control = uint32_t(std::strtoul(next().c_str(), nullptr, 0));
      const std::string data = next();
      std::vector<uint32_t> pairs = Pairs(data);
      plat::HelpRequest request{control, command, 0};
      request.data = command == plat::HELP_CONTEXT ? uintptr_t(std::strtoul(data.c_str(), nullptr, 0))
                                                   : reinterpret_cast<uintptr_t>(pairs.data());
      client.router.Show(request);
      std::printf("probe: help %u for control %u asked\n", command, control);
    } else if (verb == "run") {
      const std::string line = next();
      uint32_t pid = 0;
      const int r = common::RunHostCommand(line, &pid);
      if (r == 0 && pid != 0) {
        last_pid = pid;
        std::printf("probe: run '%s' -> pid %u\n", line.c_str(), pid);
      } else {
        ++failed;
        std::printf("probe: run '%s' -> failed (%d)\n", line.c_str(), r);
      }
    } else if (verb == "state") {
      uint32_t state = 0;
      const uint32_t pid = PidArg(next(), last_pid);
      const int r = common::QueryHostProcess(pid, &state);
      if (r != 1) ++failed;
      std::printf("probe: state of %u -> %s %u\n", pid, r == 1 ? "answered" : "failed", state);
    } else if (verb == "wait-state") {
      const uint32_t pid = PidArg(next(), last_pid);
      const uint32_t want = uint32_t(std::strtoul(next().c_str(), nullptr, 0));
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(next().c_str()));
      uint32_t state = 12345;
      while ((common::QueryHostProcess(pid, &state) != 1 || state != want) &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (state != want) ++failed;
      std::printf("probe: state of %u -> %u\n", pid, state);
    } else if (verb == "race") {
      const int wrong = Race(last_pid, std::atoi(next().c_str()));
      if (wrong) ++failed;
      std::printf("probe: race -> %d wrong answers\n", wrong);
    } else if (verb == "mail") {
      const std::string recipients = next(), note = next();
      const int r = common::SendAlertMail(recipients, nullptr, note, false);
      if (r != 0) ++failed;
      std::printf("probe: mail to %s -> %d\n", recipients.c_str(), r);
    } else if (verb == "wait-file") {
      const std::string path = next();
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(next().c_str()));
      while (::access(path.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
#if KIV_HOST_PROBE
    } else if (verb == "mail-script") {
      const std::string recipients = next(), subject = next(), note = next(), script = next();
      const int r = host::SendAlertMail(recipients, subject.c_str(), note, 0, script);
      if (r != 0) ++failed;
      std::printf("probe: mail script to %s -> %d\n", recipients.c_str(), r);
    } else if (verb == "fax") {
      const std::string numbers = next(), name = next(), message = next(), script = next();
      const int r = host::SendAlertFax(numbers, name, "", message, 0, "", script);
      if (r != 0) ++failed;
      std::printf("probe: fax to %s -> %d\n", numbers.c_str(), r);
#endif
    } else {
      std::fprintf(stderr, "%s: unknown request %s\n", kProbe, verb.c_str());
      return 2;
    }
    std::fflush(stdout);
  }
  client.Close();
  common::FreeMapiLibrary();
  return failed ? 1 : 0;
}
