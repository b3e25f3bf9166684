// kiv2cl's wizard commit against the simulated host's pci0 through kivserv,
// on a kept connection: an automatic New Configuration from Apply to the
// rescan (the confirmations answered, the lock, the clear, the write, the
// unlock, the device rescan and the announcement), beside as many bare
// command-48 exchanges (GETCONTROLLERINFO, sub-opcode 1) on a raw
// signed-on connection. The ratio is what the client adds to the exchanges
// it sends.
//
// The proposal is made once, as the Finish page makes it; the commit
// clears the controller before it writes, so each sample writes the same
// configuration again. A first session through a counting relay tells how
// many exchanges one commit sends; a second, direct session is timed.
// No goal: the figure is reported.
//
//   KIVSERV_PASSWORD=... host_wizard_bench <kivserv port> <administrator>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/support/compare.h"
#include "bench/support/kivserv_link.h"
#include "clients/common/link/link_frames.h"
#include "clients/host/engine/assist_settings.h"
#include "clients/host/engine/config_commit.h"
#include "clients/host/engine/wizard_commit.h"
#include "clients/host/engine/wizard_modes.h"
#include "clients/host/engine/wizard_proposal.h"
#include "clients/platform/sockets.h"
#include "demo/host_config_session.h"
#include "protocol/kivs_passthru.h"
#include "tests/support/counting_relay.h"

namespace {

constexpr uint8_t kReadyState = 1; // any state the controller reports for a disk it found
constexpr uint8_t kGetControllerInfo = 1; // VQRCIOCTL_GETCONTROLLERINFO
constexpr uint32_t kControllerInfoSize = 1024;
const std::string kFigure = "kiv2cl automatic New Configuration, Apply to rescan / as many bare command-48 exchanges";

// The questions answered as a user who goes on: Yes, OK, the typed word.
class GoingOn : public plat::Interaction {
public:
  int ShowBox(const plat::BoxRequest &request) override {
    last = request.text;
    return request.buttons == plat::BoxButtons::YesNo ? plat::IDYES : plat::IDOK;
  }
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  std::optional<std::string> ChooseFile(const plat::FileChoice &) override { return std::nullopt; }
  std::string last;
};

class TypedYes : public host::CommitPrompts {
public:
  bool RunWarning(int, std::string &word) override {
    word = "YES";
    return true;
  }
  int AskQuestion(const std::string &, const std::string &) override { return host::kAnswerYesToAll; }
  void RunInitLogDrv() override {}
};

// A session with the automatic New Configuration planned and a commit of
// it ready to run.
struct WizardSession {
  demo::HostConfigSession s;
  GoingOn boxes;
  TypedYes prompts;
  host::FinishAnswers answers;
  host::CommitSurroundings commit;
  host::WizardCommitHooks hooks;

  // Signs on, describes pci0 and makes the proposal; false (why set) on failure.
  bool Start(uint16_t port, const char *user, const char *password, std::string &why) {
    if (!s.SignOn(port, user, password) || !s.Describe(0)) return why = "no session", false;
    s.app.m_Interaction = &boxes;
    // As the controller view has them: disks alone as drives (the session
    // keeps the enclosure's processor device among them), each with the
    // ready state the controller reported.
    for (int slot = 0; slot < host::kMaxSlots; ++slot) {
      host::PhysicalDeviceEntry &d = s.view.devices[size_t(slot)];
      const int targets = s.view.limits.targets_per_channel;
      if (!d.present || targets <= 0) continue;
      if (d.device_type == host::kPeripheralDisk) {
        d.state = kReadyState;
        continue;
      }
      s.view.drive_items[size_t(slot / targets) * host::kDriveItemTargets + size_t(slot % targets)] = {};
    }
    s.wizard.mode = host::kWizardAutomaticNew;
    s.wizard.expand.target_array = host::kNoTargetArray;
    if (s.engine.InitConfigurationEngine(s.controller) != 0) return why = "the engine did not start", false;
    s.engine.pages.first_new_drive = 0;
    s.working.ReloadAll();
    host::ProposalContext c;
    c.editor = &s.working;
    c.engine = &s.engine;
    c.wizard = &s.wizard;
    c.controller = s.controller;
    c.newer609 = s.link.m_NewerThan609 != 0;
    c.new_interface = true;
    c.wizard_name = "bench";
    // The answers the sheet loads for automatic New Configuration.
    host::AssistContext a;
    a.mode = host::kWizardAutomaticNew;
    a.free_drives = s.engine.CountUnusedDrives();
    a.unused_mb = s.engine.GetUnusedDriveCapacity() >> host::kSizeShift;
    a.max_logical_drives = s.engine.MaxLogicalDrives();
    a.current_logical_drives = int(s.link.m_LogicalDriveCount);
    a.stripe_index = host::kStripeIndex64;
    a.firmware_number = s.engine.GetFirmwareNumber();
    const host::AssistAnswers assist = host::LoadAssistDefaults(s.wizard.auto_settings, a);
    const host::ProposalSummary proposal = host::BuildProposal(c, assist, {}, answers);
    if (proposal.logical_drives <= 0) return why = "no proposal", false;
    host::ApplyProposal(c);
    commit.connection = &s.link;
    commit.engine = &s.engine;
    commit.wizard = &s.wizard;
    commit.app = &s.app;
    commit.prompts = &prompts;
    hooks.rescan = [this] {
      host::ConfigCommit(commit).RescanChangedDevices();
      s.link.ScanSysDevs();
    };
    return true;
  }
  // One commit; true when it wrote the whole proposal.
  bool Apply() { return host::ApplyWizardConfiguration(commit, s.working, hooks) == host::WizardCommitEnd::kClosed; }
};

// The exchanges one commit sends, through the relay; -1 (why set) on failure.
int CountExchanges(uint16_t port, const char *user, const char *password, std::string &why) {
  kivtest::CountingRelay relay(port);
  const uint16_t relay_port = relay.Start();
  WizardSession w;
  if (!relay_port || !w.Start(relay_port, user, password, why)) return -1;
  relay.Take();
  if (!w.Apply()) return why = "the commit failed: " + w.boxes.last, -1;
  const int exchanges = relay.Take();
  if (w.s.link.ReadConfiguration(w.s.controller) != 0 || w.s.link.m_LogicalDriveCount == 0)
    return why = "the controller does not hold the proposal", -1;
  return exchanges;
}

} // namespace

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 3 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... host_wizard_bench <kivserv port> <administrator>\n");
    return 2;
  }
  if (plat::LoadSocketLibrary() != 0) return 1;
  if (!kivbench::wanted(kFigure)) return 0;
  const uint16_t port = uint16_t(std::atoi(argv[1]));
  const char *user = argv[2];
  // One client: it, kivdrvd and the socat listener (and so each kivserv it
  // starts) share a CPU (run.sh names them).
  if (!kivbench::share_cpu_with_peers()) std::fprintf(stderr, "host_wizard_bench: the servers could not share a CPU\n");
  std::string why;
  const int exchanges = CountExchanges(port, user, password, why);
  if (exchanges <= 0) {
    kivbench::print_failed(kFigure, exchanges == 0 ? "the commit sent no exchange" : why);
    return 1;
  }

  WizardSession w;
  std::array<uint8_t, proto::kKivsLoginSize> login{};
  proto::kivs_login_build(login, user, password);
  const int bare_fd = kivbench::kivserv_signed_on(port, login);
  if (bare_fd < 0 || !w.Start(port, user, password, why)) {
    kivbench::print_failed(kFigure, bare_fd < 0 ? "no bare session" : why);
    if (bare_fd >= 0) close(bare_fd);
    return 1;
  }
  std::array<uint8_t, proto::kNcmdFrameSize> info{};
  info[proto::kNcmdSubOpcode] = kGetControllerInfo;
  const common::NcmdLengths lengths = common::FillNcmdFrame(info, 0, kControllerInfoSize, proto::kPassDirIn);
  common::CompleteRequestHeader(info, lengths.request, true);
  const kivbench::Step bare = [&info, bare_fd, exchanges] {
    for (int i = 0; i < exchanges; ++i)
      if (!kivbench::kivserv_round_trip(bare_fd, info.data(), info.size())) return false;
    return true;
  };
  const kivbench::Step commit = [&w] { return w.Apply(); };
  const bool measured = kivbench::print_exchange_figure(kFigure, commit, bare, exchanges);
  close(bare_fd);
  return measured ? 0 : 1;
}
