// kiv2cl-statistics <port> <user> <folder>: kiv2cl's application in this
// process (offscreen, data folder from KIV_CLIENT_HOME) signs on to kivserv
// on 127.0.0.1:<port> (password from KIVSERV_PASSWORD), opens the
// controller view, then the Statistics View through command 32771. On the
// Settings page it adds a "Reads" item per logical drive of the current
// controller, leaves the page to sample the trace at one second for five
// seconds from the first sample, and saves into <folder> the Line Graph's
// and Bar Graph's pictures, the settings (".ksf") and the sampled buffer
// (".sdf"); then it displays that ".sdf" and prints the Pie Graph's shares.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>

#include "clients/host/card/card_view.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/statistics/settings_page.h"
#include "clients/host/statistics/statist_sheet.h"
#include "demo/host_demo_app.h"

namespace {

// The demo's answers: boxes printed and answered, file choices and dialogs
// answered in the order the steps below ask them.
class DemoAnswers : public demo::AnsweringBoxes {
public:
  std::deque<std::string> files;
  std::deque<std::function<void(QDialog &)>> dialogs;
  std::optional<std::string> ChooseFile(const plat::FileChoice &) override {
    if (files.empty()) return std::nullopt;
    std::string path = files.front();
    files.pop_front();
    return path;
  }
  int RunOtherDialog(QDialog &dialog) override {
    if (dialogs.empty()) return QDialog::Rejected;
    auto script = std::move(dialogs.front());
    dialogs.pop_front();
    script(dialog);
    return dialog.result();
  }
};

template <typename W> W *Control(QWidget &window, int id) { return window.findChild<W *>(QString("idc%1").arg(id)); }

void Wait(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

long long FileSize(const std::string &path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : (long long)size;
}

bool SavePicture(host::CStatistSheet &sheet, const std::string &path) {
  const bool saved = sheet.grab().save(QString::fromStdString(path));
  std::printf("  %s %s\n", saved ? "saved" : "could not save", path.c_str());
  return saved;
}

} // namespace

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 4 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... kiv2cl-statistics <port> <user> <folder>\n");
    return 2;
  }
  const std::string out = argv[3];
  QApplication qt(argc, argv);
  DemoAnswers answers;
  host::ServerStatusList records;
  host::CClientApp *started = demo::StartHostDemoApp(answers, records, uint16_t(std::atoi(argv[1])));
  if (!started) return 1;
  host::CClientApp &app = *started;
  demo::AnswerSignOn(app, argv[2], password, false);
  QCoreApplication::processEvents(); // the frame's start-up
  app.OnSignOn();                    // then the Controller View command
  auto *view = dynamic_cast<host::CCardView *>(app.m_ControllerViewWnd.data());
  host::CStatistSheet *sheet = nullptr;
  if (view && app.m_Commands.Run(host::cmd::kStatistics))
    sheet = dynamic_cast<host::CStatistSheet *>(app.m_StatisticsSheet.data());
  if (!sheet) {
    std::printf("the statistics view did not open\n");
    demo::StopHostDemoApp(app);
    return 1;
  }
  std::printf("%s opened by command %u\n", sheet->windowTitle().toStdString().c_str(), host::cmd::kStatistics);
  host::CSSettings &page = *sheet->Settings();
  host::StatTimeline &t = sheet->Model().timeline;

  // Settings: the current controller, then each of its logical drives with "&New".
  const uint8_t controller = app.m_CurrentController.load();
  auto *controllers = Control<QListWidget>(page, 632);
  const auto &rows = page.Lists().controllers.rows;
  for (size_t i = 0; i < rows.size(); ++i) controllers->item(int(i))->setSelected(rows[i].code == controller);
  auto *drives = Control<QListWidget>(page, 609);
  for (size_t i = 0; i < page.Lists().drives.rows.size(); ++i) {
    if (page.Lists().drives.rows[i].code == host::StatDeviceLists::kAllDrives) continue;
    drives->clearSelection();
    drives->item(int(i))->setSelected(true);
    Control<QPushButton>(page, 641)->click();
  }
  for (const auto &item : t.items)
    std::printf("  item %s %s\n", item->name.c_str(), std::string(host::OperationText(item->operation)).c_str());
  Control<QLineEdit>(page, 686)->setText("1");

  // Leaving Settings starts the trace; the Line Graph follows it.
  sheet->Tabs()->setCurrentIndex(host::CStatistSheet::kLineGraphPage);
  if (sheet->Tabs()->currentIndex() != host::CStatistSheet::kLineGraphPage || !sheet->Sampling()) {
    std::printf("sampling did not start\n");
    sheet->DestroySheet();
    demo::StopHostDemoApp(app);
    return 1;
  }
  // The daemon's monitor starts its counter passes a few seconds after the
  // trace: five seconds of sampling count from the first sample.
  QElapsedTimer clock;
  clock.start();
  while (t.sampleCount == 0 && clock.elapsed() < 60000 && app.m_StatisticsSheet) Wait(100);
  Wait(5000);
  if (!app.m_StatisticsSheet) { // a failed request closed it (its box is printed)
    demo::StopHostDemoApp(app);
    return 1;
  }
  std::printf("  %u samples at one second\n", t.sampleCount);
  int rc = t.sampleCount > 0 ? 0 : 1;
  if (!SavePicture(*sheet, out + "/line-graph.png")) rc = 1;
  sheet->Tabs()->setCurrentIndex(host::CStatistSheet::kBarGraphPage);
  Wait(2500);
  for (const auto &item : t.items) std::printf("  bar %s: %u now, %u at most\n", item->name.c_str(), item->value, item->fullMax);
  if (!SavePicture(*sheet, out + "/bar-graph.png")) rc = 1;

  // The settings file and the sampled buffer, through the page's buttons.
  sheet->Tabs()->setCurrentIndex(host::CStatistSheet::kSettingsPage);
  answers.files.push_back(out + "/demo.ksf");
  Control<QPushButton>(page, 644)->click();
  std::printf("  settings %s: %lld bytes\n", (out + "/demo.ksf").c_str(), FileSize(out + "/demo.ksf"));
  const std::string history = out + "/demo.sdf";
  answers.dialogs.push_back([&](QDialog &d) {
    Control<QLineEdit>(d, 695)->setText(QString::fromStdString(out + "/demo"));
    Control<QRadioButton>(d, 699)->setChecked(true); // "Save Buffer"
    d.accept();
  });
  Control<QPushButton>(page, 653)->click();
  const long long bytes = FileSize(history);
  std::printf("  history %s: %lld page(s), %lld bytes\n", history.c_str(), (bytes + 4095) / 4096, bytes);
  if (bytes <= 0) rc = 1;

  // Display Data of that history, then its averages on the Pie Graph.
  answers.dialogs.push_back([&](QDialog &d) {
    auto *sources = Control<QComboBox>(d, 706);
    sources->setCurrentIndex(sources->findText(QString::fromStdString(history)));
    d.accept();
  });
  Control<QPushButton>(page, 692)->click();
  std::printf("%s, %d pages\n", sheet->windowTitle().toStdString().c_str(), sheet->Tabs()->count());
  sheet->Tabs()->setCurrentIndex(host::CStatistSheet::kPieGraphPage);
  QCoreApplication::processEvents();
  std::printf("  pie over %u samples:\n", t.totalSamples);
  for (const auto &item : t.items)
    std::printf("    %s: %u average, %.1f %%\n", item->name.c_str(), item->value, item->percentValue);
  if (!SavePicture(*sheet, out + "/pie-graph.png")) rc = 1;
  if (t.totalSamples == 0) rc = 1;

  sheet->DestroySheet();
  QCoreApplication::processEvents();
  demo::StopHostDemoApp(app);
  return rc;
}
