// kiv2cl-status-probe <data port> <screens folder> <host>...: kiv2cl's
// Global Status view in this process (offscreen) over one group of the
// given hosts on one data port. It loads the group (the first probe pass),
// lets the view's timer merge what comes later, prints each tile (state,
// operating system, controller families and controllers) and saves the
// view's picture.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clients/host/shell/client_app.h"
#include "clients/host/shell/global_status_wnd.h"
#include "clients/host/shell/server_list.h"
#include "clients/platform/sockets.h"
#include "demo/printed_boxes.h"

namespace {

const char *StateText(int state) {
  static const char *kTexts[] = {"online (green)", "connecting (yellow)", "offline (red)"};
  return state >= 0 && state <= 2 ? kTexts[state] : "?";
}

void PrintTile(const host::ServerStatusList &list, size_t i) {
  const host::CServerStatus s = list.Record(i).value_or(host::CServerStatus{});
  std::printf("  %-12s %-20s OS \"%s\"", list.GetServerName(i).c_str(), StateText(s.state), s.os_name.c_str());
  for (const host::ControllerListEntry &family : s.summaries)
    if (family.controller) std::printf(", %s(%d)", host::kFamilyLabels[family.type_code & 1], family.controller);
  std::printf("\n");
  for (int c = 0; c < s.count; ++c) {
    const host::ControllerListEntry &e = s.entries[size_t(c)];
    std::printf("    controller %d: %s, type %u, firmware %u.%02u, %u channels\n", e.controller, e.model.data(),
                e.type_code, e.firmware_major, e.firmware_minor, e.channel_count);
  }
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: kiv2cl-status-probe <data port> <screens folder> <host>...\n");
    return 2;
  }
  QApplication qt(argc, argv);
  plat::LoadSocketLibrary();
  demo::PrintedBoxes boxes;
  host::CClientApp &app = host::TheApp();
  app.m_Interaction = &boxes;
  app.m_DataPort = uint16_t(std::atoi(argv[1]));
  app.m_PlatformFlag = 0;
  host::ServerStatusList list(&app);
  app.m_GlobalStatus = &list;
  common::ServerGroupTable groups;
  groups.groups.push_back({"Lab"});
  for (int i = 3; i < argc; ++i) groups.groups[0].push_back(argv[i]);
  groups.current_group = {"Lab"};
  app.SetServerGroups(groups);

  host::CGlobalStatusWnd view(app, list);
  view.resize(3 * 155 + 30, 260);
  view.Create(); // the first probe pass
  QElapsedTimer waited;
  waited.start();
  auto connecting = [&] {
    for (size_t i = 0; i < list.GetServerCount(); ++i)
      if (list.GetServerState(i) == host::CGlobalStatus::kServerConnecting) return true;
    return false;
  };
  while (connecting() && waited.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  std::printf("Global Status View of group Lab, %zu server(s):\n", list.GetServerCount());
  for (size_t i = 0; i < list.GetServerCount(); ++i) PrintTile(list, i);
  const std::string path = std::string(argv[2]) + "/CGlobalStatus.png";
  view.show();
  QApplication::processEvents();
  if (view.grab().save(QString::fromStdString(path))) std::printf("  saved %s\n", path.c_str());
  list.WaitForProbeThreads(5000);
  app.m_GlobalStatus = nullptr;
  return 0;
}
