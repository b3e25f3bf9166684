// kiv2cl's configuration editor and ".kcf" writer against the simulated
// host's pci0 through kivserv, on a kept connection: ReloadAll (the
// editor's groups and items built anew) and SaveConfigurationFile, each
// beside as many bare command-48 exchanges (GETCONTROLLERINFO, sub-opcode
// 1) on a raw signed-on connection. The ratio is what the client adds to
// the exchanges it sends; the exchange count itself shows how the work
// grows with the configuration.
//
// Each size is a configuration of that many groups, each a RAID 1 logical
// drive on two disks, given to the controller by reading and applying a
// ".kcf" file as Open Configuration does; a first session through a
// counting relay then tells how many exchanges each operation sends, and a
// second, direct session is timed. Sizes: 1, 4, 16 and 32 groups (1, 4 and
// 8 in a brief run). Goal: ReloadAll at most 1.5 times its bare exchanges
// at every size.
//
//   KIVSERV_PASSWORD=... host_config_bench <kivserv port> <administrator>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/compare.h"
#include "bench/support/kivserv_link.h"
#include "clients/common/link/link_frames.h"
#include "clients/platform/sockets.h"
#include "demo/host_config_session.h"
#include "protocol/framing.h"
#include "protocol/kivs_passthru.h"
#include "tests/support/counting_relay.h"
#include "tests/support/ports.h"

namespace {

constexpr int kTargets = 16; // per channel of the bench's scenario (4 channels)
constexpr uint32_t kDriveMb = 8000, kBlocksPerMb = 2048;
constexpr double kReloadGoal = 1.5;
constexpr uint8_t kGetControllerInfo = 1; // VQRCIOCTL_GETCONTROLLERINFO
constexpr uint32_t kControllerInfoSize = 1024;

// A ".kcf" file (shared form) of `groups` groups (at most 32), group g on
// the disks at target g % 16 of channels 2 (g / 16) and 2 (g / 16) + 1,
// each holding one RAID 1 logical drive.
std::string BenchConfigurationFile(int groups) {
  std::string f = "KCFVERSION=2.00;\nBegin\n";
  char line[256];
  for (int g = 0; g < groups; ++g) {
    f += " BeginGroup\n";
    for (int m = 0; m < 2; ++m) {
      std::snprintf(line, sizeof line,
                    "\tPhysicalDevice%d = Channel=%d, Target=%d, Size=34732MB, State=Online,\n"
                    "\t\tTransferSpeed=160MHz, TransferWidth=16Bit, MaxTag=8;\n",
                    2 * g + m, 2 * (g / kTargets) + m, g % kTargets);
      f += line;
    }
    std::snprintf(line, sizeof line,
                  "\tLogicalDevice%d = StripeSize=64KB, Raid=1, WriteThrough=1, Size=%uMB, BIOSGeometry=8GB,\n", g,
                  kDriveMb);
    f += line;
    for (int m = 0; m < 2; ++m) {
      std::snprintf(line, sizeof line, "\t\t(PhysicalDevice%d, StartAddress=0MB/0Blocks, Size=%uMB/%uBlocks)%s\n",
                    2 * g + m, kDriveMb, kDriveMb * kBlocksPerMb, m ? ";" : ",");
      f += line;
    }
    f += " EndGroup\n";
  }
  f += " BeginControllerParameter\n"
       "\tControllerName = KIV 3000 PCI;\n\tControllerType = 20;\n\tFirmwareVersion = 7.00;\n"
       "\tCacheLineSize = 8KB;\n\tAutomaticRebuildRate = 50;\n\tBackgroundInitializeRate = 50;\n"
       "\tConsistencyCheckRate = 50;\n\tZOVARate = 50;\n\tInitiatorID = 7;\n\tDevicesPerSpin = 2;\n"
       "\tSequentialDelay = 6S;\n"
       " EndControllerParameter\n"
       "End\n";
  return f;
}

int Count(const std::string &text, const std::string &word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// Gives pci0 a configuration of `groups` groups and counts the exchanges
// of one ReloadAll and one save, on a session through the relay. False
// (why set) when something failed.
bool Prepare(uint16_t port, const char *user, const char *password, int groups, int &reload_exchanges,
             int &save_exchanges, std::string &why) {
  kivtest::CountingRelay relay(port);
  const uint16_t relay_port = relay.Start();
  demo::HostConfigSession s;
  if (!relay_port || !s.SignOn(relay_port, user, password) || !s.Describe(0)) return why = "no session", false;
  if (s.file.ReadConfigurationFile(BenchConfigurationFile(groups)) != 0) return why = "the file did not read", false;
  s.wizard.mode = host::kWizardOpenFile;
  if (s.file.ApplyConfigurationFile() != 0) return why = "the file was not applied", false;
  if (!s.Load()) return why = "the configuration did not read back", false;
  relay.Take();
  s.displayed.ReloadAll();
  reload_exchanges = relay.Take();
  std::string text;
  const int left_out = s.file.SaveConfigurationFile(text);
  save_exchanges = relay.Take();
  if (s.displayed.GetConfigCount() != groups || left_out != 0 || Count(text, "BeginGroup") != groups ||
      Count(text, "LogicalDevice") != groups)
    return why = "the controller does not hold the benchmark's configuration", false;
  if (reload_exchanges <= 0 || save_exchanges <= 0) return why = "an operation sent no exchange", false;
  return true;
}

// The two figures at one size; false when they could not be measured.
bool MeasureSize(uint16_t port, const char *user, const char *password, int groups) {
  const std::string size = std::to_string(groups) + (groups == 1 ? " group" : " groups");
  const std::string reload_row = "kiv2cl ReloadAll, " + size + " / as many bare command-48 exchanges";
  const std::string save_row = "kiv2cl SaveConfigurationFile, " + size + " / as many bare command-48 exchanges";
  if (!kivbench::wanted(reload_row) && !kivbench::wanted(save_row)) return true;
  int reload_exchanges = 0, save_exchanges = 0;
  std::string why;
  if (!Prepare(port, user, password, groups, reload_exchanges, save_exchanges, why)) {
    kivbench::print_failed(reload_row, why);
    kivbench::print_failed(save_row, why);
    return false;
  }

  demo::HostConfigSession s;
  std::array<uint8_t, proto::kKivsLoginSize> login{};
  proto::kivs_login_build(login, user, password);
  const int bare_fd = kivbench::kivserv_signed_on(port, login);
  if (!s.SignOn(port, user, password) || !s.Describe(0) || bare_fd < 0) {
    kivbench::print_failed(reload_row, "no session");
    kivbench::print_failed(save_row, "no session");
    if (bare_fd >= 0) close(bare_fd);
    return false;
  }
  std::array<uint8_t, proto::kNcmdFrameSize> info{};
  info[proto::kNcmdSubOpcode] = kGetControllerInfo;
  const common::NcmdLengths lengths = common::FillNcmdFrame(info, 0, kControllerInfoSize, proto::kPassDirIn);
  common::CompleteRequestHeader(info, lengths.request, true);
  auto bare = [&](int exchanges) {
    return kivbench::Step([&info, bare_fd, exchanges] {
      for (int i = 0; i < exchanges; ++i)
        if (!kivbench::kivserv_round_trip(bare_fd, info.data(), info.size())) return false;
      return true;
    });
  };
  const kivbench::Step reload = [&s, groups] {
    s.displayed.ReloadAll();
    return s.displayed.GetConfigCount() == groups;
  };
  const kivbench::Step save = [&s] {
    std::string text;
    return s.file.SaveConfigurationFile(text) == 0 && !text.empty();
  };
  bool measured =
      kivbench::print_exchange_figure(reload_row, reload, bare(reload_exchanges), reload_exchanges, kReloadGoal);
  measured = kivbench::print_exchange_figure(save_row, save, bare(save_exchanges), save_exchanges) && measured;
  close(bare_fd);
  return measured;
}

} // namespace

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 3 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... host_config_bench <kivserv port> <administrator>\n");
    return 2;
  }
  if (plat::LoadSocketLibrary() != 0) return 1;
  const uint16_t port = uint16_t(std::atoi(argv[1]));
  // One client: it, kivdrvd and the socat listener (and so each kivserv it
  // starts) share a CPU (run.sh names them).
  if (!kivbench::share_cpu_with_peers()) std::fprintf(stderr, "host_config_bench: the servers could not share a CPU\n");
  const bool brief = kivbench::Plan::from_environment(1, 1).brief;
  const std::vector<int> sizes = brief ? std::vector<int>{1, 4, 8} : std::vector<int>{1, 4, 16, 32};
  bool measured = true;
  for (int groups : sizes) measured = MeasureSize(port, argv[2], password, groups) && measured;
  return measured ? 0 : 1;
}
