// kiv2cl-statistics <port> <user>: kiv2cl's application in this process
// (offscreen, data folder from KIV_CLIENT_HOME) signs on to kivserv on
// 127.0.0.1:<port> (password from KIVSERV_PASSWORD), opens the controller
// view, then the Statistics View through command 32771, adds a "Reads"
// item per logical drive, samples the trace at one second for five
// seconds from the first sample, and prints each item's values and the history's page count.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clients/host/card/card_view.h"
#include "clients/host/config/config_editor.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/statistics/statist_sheet.h"
#include "demo/host_demo_app.h"

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 3 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... kiv2cl-statistics <port> <user>\n");
    return 2;
  }
  QApplication qt(argc, argv);
  demo::AnsweringBoxes boxes;
  host::ServerStatusList records;
  host::CClientApp *started = demo::StartHostDemoApp(boxes, records, uint16_t(std::atoi(argv[1])));
  if (!started) return 1;
  host::CClientApp &app = *started;
  demo::AnswerSignOn(app, argv[2], password, false);
  QCoreApplication::processEvents(); // the frame's start-up
  app.OnSignOn();                    // then the Controller View command
  auto *view = dynamic_cast<host::CCardView *>(app.m_ControllerViewWnd.data());
  int rc = 1;
  if (!view || !app.m_Commands.Run(host::cmd::kStatistics)) {
    std::printf("the statistics view did not open\n");
  } else if (auto *sheet = dynamic_cast<host::CStatistSheet *>(app.m_StatisticsSheet.data())) {
    std::printf("%s opened by command %u\n", sheet->windowTitle().toStdString().c_str(), host::cmd::kStatistics);
    host::StatisticsModel &model = sheet->Model();
    host::StatTimeline &t = model.timeline;
    host::CConfigEditor &editor = view->Model().ViewEditor();
    const uint8_t controller = app.m_CurrentController.load();
    for (int i = 0; i < editor.GetLogicalDriveCount(0); ++i) {
      const uint8_t drive = uint8_t(editor.GetLogicalDrive(i)->number);
      auto item = std::make_unique<host::StatItem>();
      item->operation = host::kOpReads;
      item->flags = host::kOperations[host::kOpReads].families; // a logical-drive item
      item->selectors = {host::DeviceSelector::Logical(controller, drive)};
      item->name = "Ctl " + std::to_string(controller) + ": Ld " + std::to_string(drive);
      t.items.push_back(std::move(item));
    }
    t.graphKind = host::kGraphLine; // as the Line Graph page samples
    t.samplePeriod = 100;
    t.ticksPerStep = 500;
    t.Allocate(128);
    if (sheet->StartSampling() == 0) {
      // The daemon's monitor starts its counter passes a few seconds after
      // the trace: five seconds of sampling count from the first sample.
      QElapsedTimer clock;
      clock.start();
      while (t.sampleCount == 0 && clock.elapsed() < 60000 && app.m_StatisticsSheet)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
      clock.restart();
      while (clock.elapsed() < 5000 && app.m_StatisticsSheet) QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
      if (!app.m_StatisticsSheet) { // a failed request closed it (its box is printed)
        demo::StopHostDemoApp(app);
        return 1;
      }
      for (const auto &item : t.items) {
        std::printf("  %s %s:", item->name.c_str(), std::string(host::OperationText(item->operation)).c_str());
        for (uint32_t s = 0; s < t.sampleCount; ++s) std::printf(" %u", item->samples[s]);
        std::printf(" (per second)\n");
      }
      model.FlushHistoryTail();
      const uint64_t size = model.history.Size();
      std::printf("  history %s: %llu page(s), %llu bytes\n", model.historyName.c_str(),
                  (unsigned long long)((size + 4095) / 4096), (unsigned long long)size);
      rc = t.sampleCount > 0 ? 0 : 1;
    }
    sheet->DestroySheet();
    QCoreApplication::processEvents();
  }
  demo::StopHostDemoApp(app);
  return rc;
}
