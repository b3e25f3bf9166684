// kiv2cl-kcf-save: kiv2cl's configuration file through its menu commands,
// without a window. Signs on to kivserv as an administrator, describes one
// controller as the controller view does and loads the configuration
// editor (demo/host_config_session.h), saves the controller's
// configuration as a ".kcf" file through Save Configuration and opens it
// back onto the controller through Open Configuration (the typed
// confirmation answered "YES").
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clients/host/engine/config_commit.h"
#include "clients/host/shell/configuration_commands.h"
#include "clients/host/shell/view_seams.h"
#include "clients/platform/sockets.h"
#include "demo/host_config_session.h"

namespace {

using namespace host;

// The controller view as the commands see it: the session's configuration
// state; a refresh loads the controller's configuration again.
class DemoView : public QWidget, public ControllerViewApi {
public:
  explicit DemoView(demo::HostConfigSession &s) : s_(s) {}
  void SetControllerIndex(int) override {}
  void RequestFullReload() override {}
  void RefreshAll() override { s_.Load(); }
  bool HasUnconfiguredDisk() const override { return false; }
  bool IsArrayController() const override { return true; }
  bool HasDisks() const override { return true; }
  int IsFirmwareNewerThan609() const override { return s_.view.newer_than_609; }
  // The session's load refills the spare list from the view's hot spares.
  void CollectHotSpareDrives() override {}
  ControllerWorkspace Workspace() override { return {&s_.view, &s_.engine, &s_.wizard, &s_.displayed, &s_.working}; }

private:
  demo::HostConfigSession &s_;
};

// The file dialogs choose the demo's file; the WARNING dialog is typed "YES".
class DemoChoices : public demo::PrintedBoxes, public CommitPrompts {
public:
  explicit DemoChoices(std::string file) : file_(std::move(file)) {}
  std::optional<std::string> ChooseFile(const plat::FileChoice &choice) override {
    std::printf("  [%s] %s\n", choice.title.c_str(), file_.c_str());
    return file_;
  }
  bool RunWarning(int, std::string &word) override {
    std::printf("  [WARNING] typed YES\n");
    word = "YES";
    return true;
  }
  int AskQuestion(const std::string &, const std::string &) override { return kAnswerCancel; }
  void RunInitLogDrv() override {}

private:
  std::string file_;
};

} // namespace

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc < 4 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... kiv2cl-kcf-save <port> <user> <file.kcf> [controller]\n");
    return 2;
  }
  if (plat::LoadSocketLibrary() != 0) return 1;
  // The controller view is a widget: an offscreen application holds it.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qt(argc, argv);
  demo::HostConfigSession session;
  const uint8_t controller = uint8_t(argc > 4 ? std::atoi(argv[4]) : 0);
  if (!session.SignOn(uint16_t(std::atoi(argv[1])), argv[2], password) || !session.Describe(controller)) return 1;

  DemoView view(session);
  DemoChoices choices(argv[3]);
  CClientApp &app = session.app;
  app.m_Interaction = &choices;
  app.m_CommitPrompts = &choices;
  app.m_ControllerViewWnd = &view;
  const uint32_t firmware = session.firmware;
  std::printf("controller %u (firmware %u.%02u, %s mode): Save Configuration\n", controller, firmware >> 8,
              firmware & 0xFF, session.view.shared_mode ? "shared" : "private");
  const int saved = SaveConfiguration(app);
  std::printf("Save Configuration: %s\nOpen Configuration:\n", saved == 0 ? "saved" : "not saved");
  const int opened = saved == 0 ? OpenConfiguration(app) : 1;
  std::printf("Open Configuration: %s; the controller holds %u logical drive(s)\n",
              opened == 0 ? "written back" : "nothing written", session.link.m_LogicalDriveCount);
  app.m_ControllerViewWnd = nullptr;
  return opened == 0 ? 0 : 1;
}
