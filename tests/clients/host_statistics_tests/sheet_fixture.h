// The Statistics View in the real frame over the real kivserv and kivdrvd
// on the simulated host: signed on as the administrator with the
// controller view open, so command 32771 opens the sheet as a user does.
#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <filesystem>

#include "clients/host/app/window_makers.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/statistics/settings_page.h"
#include "clients/host/statistics/statist_sheet.h"
#include "tests/clients/host_link_tests/real_server.h"
#include "tests/clients/host_shell_tests/shell_fixture.h"
#include "tests/clients/host_statistics_tests/trace_pages.h"

namespace stattest {

using namespace hostshell;

class StatisticsSheet : public ShellTest, protected clienttest::RealServer {
protected:
  void SetUp() override {
    StartRealServer(hostlink::HostScenario());
    Seed("DATA_PORT=" + std::to_string(data_port()) + "\n");
    AddLoopbackServer("simhost");
    StartUp();
    app->m_Connection = &link;
    ExpectSignOn(kAdmin, password);
    ASSERT_EQ(records.Probe(0), 1);
    app->OnSignOn();
    ASSERT_TRUE(Pump([&] { return app->m_ControllerViewWnd != nullptr; }));
  }
  void TearDown() override {
    link.Disconnect();
    Stop();
    StopRealServer();
  }
  // Waits for the trace: samples come once a second, later on a busy machine.
  static bool PumpTrace(const std::function<bool()> &probe) {
    return clienttest::WaitUntil(
        [&] {
          QCoreApplication::processEvents();
          return probe();
        },
        std::chrono::seconds(90));
  }
  host::CStatistSheet *Sheet() { return dynamic_cast<host::CStatistSheet *>(app->m_StatisticsSheet.data()); }

  host::CServerConnection link{*app};
};

template <typename W> W *Idc(QWidget &window, int id) {
  W *w = window.findChild<W *>(QString("idc%1").arg(id));
  EXPECT_NE(w, nullptr) << id;
  return w;
}

inline QStringList Texts(QListWidget *list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

inline void SelectRows(QListWidget *list, std::initializer_list<int> rows) {
  list->clearSelection();
  for (int r : rows) list->item(r)->setSelected(true);
}

// The sheet opened by its command, and the Settings page driven as a user does.
class SettingsPage : public StatisticsSheet {
protected:
  host::CSSettings &Open() {
    EXPECT_TRUE(app->m_Commands.Run(host::cmd::kStatistics));
    sheet = Sheet();
    EXPECT_NE(sheet, nullptr);
    return *sheet->Settings();
  }
  // Physical disk 3 of controller 0 on channel 0, as the user picks it.
  void PickDisk(host::CSSettings &page, int targetRow) {
    Idc<QRadioButton>(page, 668)->click();
    SelectRows(Idc<QListWidget>(page, 632), {1});
    SelectRows(Idc<QListWidget>(page, 224), {1});
    SelectRows(Idc<QListWidget>(page, 628), {targetRow});
  }
  void SetPeriod(host::CSSettings &page, const char *seconds) { Idc<QLineEdit>(page, 686)->setText(seconds); }
  // Leaves the Settings page for the Line Graph tab; whether it went.
  bool Leave() {
    sheet->Tabs()->setCurrentIndex(1);
    return sheet->Tabs()->currentIndex() == 1;
  }
  host::CStatistSheet *sheet = nullptr;
};

} // namespace stattest
