// kiv2cl-error-table <port> <user> <folder>: kiv2cl's application in this
// process (offscreen, data folder from KIV_CLIENT_HOME) signs on to kivserv
// on 127.0.0.1:<port> (password from KIVSERV_PASSWORD) and opens the
// controller view of the first controller. It waits for the request-sense
// records the simulated controller raised to reach the daemon, opens the
// Error Table, saves them as <folder>/errors.rsd with its listing and
// prints the listing's head; then it flashes <folder>/small.img through
// the Flash Utility and prints the controller's descriptor list.
#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <thread>

#include "clients/host/engine/config_commit.h"
#include "clients/host/link/error_ring_reader.h"
#include "clients/host/admin/error_record_pages.h"
#include "clients/host/admin/error_table_sheet.h"
#include "clients/host/admin/image_flash_dlg.h"
#include "demo/host_demo_app.h"

namespace {

// The demo's answers: every question Yes, file choices from a queue.
class DemoAnswers : public demo::AnsweringBoxes {
public:
  std::optional<std::string> ChooseFile(const plat::FileChoice &) override {
    if (files.empty()) return std::nullopt;
    std::string next = files.front();
    files.pop_front();
    return next;
  }
  std::deque<std::string> files;
};

// The typed word of the flash's warning.
class TypedYes : public host::CommitPrompts {
public:
  bool RunWarning(int, std::string &typed) override {
    typed = "Yes";
    return true;
  }
  int AskQuestion(const std::string &, const std::string &) override { return 0; }
  void RunInitLogDrv() override {}
};

void PrintDescriptors(QTreeWidget *list) {
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem *row = list->topLevelItem(i);
    std::printf("    %-14s %-6s turn %-3s built %-11s flashed %-11s %8s bytes %s\n", row->text(0).toStdString().c_str(),
                row->text(1).toStdString().c_str(), row->text(2).toStdString().c_str(),
                row->text(3).toStdString().c_str(), row->text(4).toStdString().c_str(),
                row->text(5).toStdString().c_str(), row->text(6).toStdString().c_str());
  }
}

} // namespace

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 4 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... kiv2cl-error-table <port> <user> <folder>\n");
    return 2;
  }
  QApplication qt(argc, argv);
  DemoAnswers boxes;
  host::ServerStatusList records;
  host::CClientApp *started = demo::StartHostDemoApp(boxes, records, uint16_t(std::atoi(argv[1])));
  if (!started) return 1;
  host::CClientApp &app = *started;
  TypedYes prompts;
  app.m_CommitPrompts = &prompts;
  const std::string user = argv[2], folder = argv[3];
  int rc = 1;
  if (demo::OpenControllerView(app, user, password)) {
    // The daemon's monitor fetches the controller's events once a tick.
    host::ErrorRingReader reader(false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (reader.Count(app.Link()) < 3 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto *sheet = static_cast<host::CErrorTableSheet *>(host::OpenErrorTableSheet(app, nullptr));
    app.m_ErrorTableSheet = sheet;
    host::CRequestSenseDataPage &page = *sheet->SensePage();
    std::printf("  Error Table: %d request-sense records\n", page.RowCount());
    const std::string saved = folder + "/errors.rsd";
    boxes.files.push_back(saved);
    page.findChild<QPushButton *>("idc1884")->click();
    std::ifstream listing(folder + "/errors_txt.rsd");
    std::string line;
    std::printf("  %s (%lld bytes); the listing's head:\n", saved.c_str(),
                (long long)std::ifstream(saved, std::ios::binary | std::ios::ate).tellg());
    for (int i = 0; i < 8 && std::getline(listing, line); ++i) std::printf("    %s\n", line.c_str());
    sheet->close();

    // A small configuration-utility image (type 4, accepted by any
    // controller): its 512-byte header, then 4 KB of data.
    std::string image(512 + 4096, '\0');
    image.replace(0, 8, "VIMGVEXL");
    const uint32_t length = uint32_t(image.size());
    for (int i = 0; i < 4; ++i) image[8 + size_t(i)] = char(length >> (8 * i));
    image[12] = 2;                // unzipped
    image[13] = 4;                // configuration utility
    image[16] = 1, image[17] = 2; // version 1.02
    image.replace(24, 10, "demo image");
    for (size_t i = 512; i < image.size(); ++i) image[i] = char(i * 13);
    std::ofstream(folder + "/small.img", std::ios::binary) << image;

    host::CImageFlashDlg flash(nullptr, app);
    auto *list = flash.findChild<QTreeWidget *>("idc223");
    std::printf("  Flash Utility, before:\n");
    PrintDescriptors(list);
    boxes.files.push_back(folder + "/small.img");
    flash.findChild<QPushButton *>("idc588")->click();
    flash.findChild<QPushButton *>("idc617")->click();
    std::printf("  after flashing %s (result %d):\n", (folder + "/small.img").c_str(), flash.LastResult());
    PrintDescriptors(list);
    rc = flash.LastResult() == 0 ? 0 : 1;
  }
  demo::StopHostDemoApp(app);
  return rc;
}
