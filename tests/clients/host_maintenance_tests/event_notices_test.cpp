// Events reach the open Error Table through the controller view, as the
// program runs: kivevent forwards the simulated host's events to the
// frame's own listener, and the sheet the View menu opened learns of new
// request-sense records and NVRAM log entries without anybody posting
// anything by hand.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "clients/host/link/error_ring_reader.h"
#include "clients/host/admin/error_record_pages.h"
#include "clients/host/admin/error_table_sheet.h"
#include "clients/host/admin/nvram_error_log.h"
#include "clients/host/shell/main_menu.h"
#include "tests/clients/host_maintenance_tests/frame_fixture.h"
#include "tests/clients/host_shell_tests/event_forwarder.h"

namespace hostmaintenance {
namespace {

using namespace std::chrono_literals;

constexpr const char *kReadErrorSense = "700003000000000a000000001100"; // key 3, ASC 0x11: unrecovered read error

class EventNotices : public SimFrame {
protected:
  // kivevent forwarding to the frame's listener, once its child has read
  // the event count (its keep-alive has reached the Global Status view).
  void StartForwarder() {
    forwarder.Start(ipc_port(), Setting("APPLICATION", "EVENT_PORT_TOLVA"), ShellTest::dir.path(), [&] {
      const auto record = records.Record(0);
      return record && record->last_event_time != 0;
    });
  }
  void ShowPage(host::CErrorTableSheet &sheet, int index) {
    QTabBar *bar = sheet.Tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    ASSERT_EQ(sheet.Tabs()->currentIndex(), index);
  }
  void TearDown() override {
    forwarder.Stop();
    SimFrame::TearDown();
  }
  hostshell::EventForwarder forwarder;
};

TEST_F(EventNotices, ARequestSenseEventLightsBothPagesRefresh) {
  // A record before the sheet opens (once the daemon holds it): both pages
  // start with what is there.
  host::ErrorRingReader reader(false);
  const uint32_t had = reader.Count(link);
  ASSERT_EQ(SimCtl({"event", "pci0", "28", "0", "1", "0", "--sense", kReadErrorSense}), 0);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return reader.Count(link) > had; }, 30s));
  ASSERT_TRUE(Pick("&View", host::cmd::kErrorTable));
  auto *sheet = dynamic_cast<host::CErrorTableSheet *>(app->m_ErrorTableSheet.data());
  ASSERT_TRUE(sheet && sheet->NvramPage());
  QPushButton *sense_refresh = sheet->SensePage()->findChild<QPushButton *>("idc1864");
  QPushButton *log_refresh = sheet->NvramPage()->findChild<QPushButton *>("idc2544");
  ShowPage(*sheet, 1);
  ShowPage(*sheet, 0);
  ASSERT_TRUE(Pump([&] { return sheet->SensePage()->RowCount() >= 1; }));
  const int rows = sheet->SensePage()->RowCount();
  EXPECT_FALSE(sense_refresh->isEnabled());
  EXPECT_FALSE(log_refresh->isEnabled());

  StartForwarder();
  ASSERT_EQ(SimCtl({"event", "pci0", "28", "0", "2", "0", "--sense", kReadErrorSense}), 0);
  EXPECT_TRUE(Pump([&] { return sense_refresh->isEnabled() && log_refresh->isEnabled(); }))
      << "sense " << sense_refresh->isEnabled() << ", log " << log_refresh->isEnabled();
  QTest::mouseClick(sense_refresh, Qt::LeftButton);
  EXPECT_EQ(sheet->SensePage()->RowCount(), rows + 1);
  EXPECT_EQ(sheet->SensePage()->Row(0)[1], "ctl: 0 chn: 0 tgt: 2 lun: 0");
  EXPECT_FALSE(sense_refresh->isEnabled());
}

} // namespace
} // namespace hostmaintenance
