// kiv2cl-shell-probe <port> <user> <screens folder>: kiv2cl's application
// in this process (offscreen, data folder from KIV_CLIENT_HOME) aimed at
// kivserv on 127.0.0.1:<port>. The sign-on dialog is answered with <user>
// and the password from KIVSERV_PASSWORD; it prints the rights the server
// gave, opens the controller view and prints its devices (with their
// display kinds) and its logical-drive rows, saves pictures of the frame
// and the sign-on dialog, and closes the frame as its Exit command does.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clients/host/shell/sign_on_dlg.h"
#include "clients/host/card/card_view.h"
#include "clients/host/shell/main_frame.h"
#include "clients/host/shell/view_seams.h"
#include "demo/host_demo_app.h"

namespace {

// The controller view's tables as its window shows them.
void PrintControllerView(host::CCardView &view) {
  const host::CardViewData &d = view.Data();
  std::printf("  %s\n", view.Model().window_title.c_str());
  for (int c = 0; c < d.limits.channel_count; ++c)
    for (int t = 0; t < d.limits.targets_per_channel; ++t) {
      const host::CDiskItem &item = d.drive_items[size_t(c) * host::kDriveItemTargets + size_t(t)];
      if (!item.present) continue;
      std::printf("    device %d:%d  kind %2d %-24s %7u MB", c, t, item.state, host::DeviceDisplayKindName(item.state),
                  item.size);
      if (item.array >= 0) std::printf("  (array %d, place %d)", item.array, item.place);
      std::printf("\n");
    }
  for (int row = 0; row < host::kLogicalDriveRows && d.drive_number_by_row[size_t(row)] >= 0; ++row) {
    const host::CLogDrvItem &drive = d.logical_drives[size_t(d.drive_number_by_row[size_t(row)])];
    static const char *const kStates[] = {"Online", "Critical", "Offline", "(check running)", "", "Other"};
    std::printf("    logical drive %u  RAID %d%s  %u MB  %s\n", drive.number, drive.raid,
                drive.write_policy ? " write-back" : "", drive.size,
                drive.state >= 0 && drive.state < 6 ? kStates[drive.state] : "");
  }
  std::printf("    total logical %u MB, total physical %u MB\n", d.total_logical_mb, d.total_physical_mb);
}

void Save(QWidget &widget, const std::string &path) {
  widget.resize(widget.size().expandedTo(widget.sizeHint()));
  if (widget.grab().save(QString::fromStdString(path))) std::printf("  saved %s\n", path.c_str());
}

} // namespace

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 4 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... kiv2cl-shell-probe <port> <user> <screens folder>\n");
    return 2;
  }
  QApplication qt(argc, argv);
  demo::AnsweringBoxes boxes;
  host::ServerStatusList records;
  host::CClientApp *started = demo::StartHostDemoApp(boxes, records, uint16_t(std::atoi(argv[1])));
  if (!started) return 1;
  host::CClientApp &app = *started;
  const std::string user = argv[2], screens = argv[3];
  demo::AnswerSignOn(app, user, password, true);
  QCoreApplication::processEvents(); // the frame's start-up

  app.OnSignOn(); // then the Controller View command, which rescans when no controller is listed
  std::printf("%s: %s, %zu controller(s) listed, controller view %s\n", user.c_str(),
              app.m_Administrator ? "administrator" : "no administrator right", records.GetControllers(0).size(),
              app.m_ControllerViewWnd ? "open" : "not open");
  if (auto *view = dynamic_cast<host::CCardView *>(app.m_ControllerViewWnd.data())) PrintControllerView(*view);
  host::CSignOnDlg dialog(0, nullptr);
  dialog.SetServerName("localhost");
  dialog.SetUserName(user);
  Save(dialog, screens + "/CSignOnDlg.png");
  host::CMainFrame *frame = app.MainFrame();
  frame->resize(900, 520);
  Save(*frame, screens + "/CMainFrame.png");
  demo::StopHostDemoApp(app);
  return 0;
}
