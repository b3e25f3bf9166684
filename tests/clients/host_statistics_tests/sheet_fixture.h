// The Statistics View in kiv2cl as main() builds it over the real kivserv
// and kivdrvd on the simulated host: the administrator's pair from the
// command line, the controller view opened by a double click on the
// server's tile, and the sheet opened as a user opens it: Controller
// Information from the menu, then its "View Statistics..." button.
#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <filesystem>
#include <set>

#include "clients/host/shell/main_menu.h"
#include "clients/host/statistics/settings_page.h"
#include "clients/host/statistics/statist_sheet.h"
#include "tests/clients/host_link_tests/real_server.h"
#include "tests/clients/host_shell_tests/program_fixture.h"
#include "tests/clients/host_statistics_tests/trace_pages.h"
#include "tests/clients/support/user_path.h"

namespace stattest {

using namespace hostshell;

class StatisticsSheet : public HostProgram {
protected:
  void SetUp() override {
    StartProgram(hostlink::HostScenario());
    if (HasFatalFailure()) return;
    OpenControllerView();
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
  // Controller Information from the menu, and its "View Statistics..."
  // pressed (grey: only checked); the sheet, null when none opened.
  host::CStatistSheet *OpenStatistics(bool expect_grey = false) {
    boxes.ExpectDialog("CPciControllerInfoDlg", [expect_grey](QDialog &d) {
      if (expect_grey)
        EXPECT_TRUE(clienttest::IsGrey(d, "View Statistics..."));
      else
        EXPECT_TRUE(clienttest::Press(d, "View Statistics..."));
      return d.result();
    });
    EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), host::cmd::kControllerInformation));
    EXPECT_TRUE(boxes.AllExpectedShown());
    if (expect_grey) return Sheet();
    EXPECT_TRUE(Pump([&] { return Sheet() != nullptr && Sheet()->isVisible(); }));
    return Sheet();
  }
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

// Clicks on a list's rows until exactly rows are selected, as a user picks
// them: in a multiple-selection list each click turns a row over; in an
// extended one the first is a plain click and the others Ctrl-clicks.
inline void SelectRows(QListWidget *list, std::initializer_list<int> rows) {
  const std::set<int> wanted(rows);
  auto click = [list](int row, Qt::KeyboardModifiers modifiers) {
    list->scrollToItem(list->item(row));
    clienttest::Click(*list->viewport(), list->visualItemRect(list->item(row)).center(), modifiers);
  };
  if (list->selectionMode() == QAbstractItemView::MultiSelection) {
    for (int r = 0; r < list->count(); ++r)
      if (list->item(r)->isSelected() != (wanted.count(r) != 0)) click(r, Qt::NoModifier);
  } else {
    bool first = true;
    for (int r : wanted) {
      click(r, first ? Qt::NoModifier : Qt::ControlModifier);
      first = false;
    }
  }
  for (int r = 0; r < list->count(); ++r)
    EXPECT_EQ(list->item(r)->isSelected(), wanted.count(r) != 0) << "row " << r;
}

// Clicks on a value list's rows until row alone is selected: in a
// multiple-selection list each click turns a row over.
inline void ClickRow(QTreeWidget &tree, int row) {
  auto click = [&tree](QTreeWidgetItem *item) {
    tree.scrollToItem(item);
    clienttest::Click(*tree.viewport(), tree.visualItemRect(item).center());
  };
  QTreeWidgetItem *item = tree.topLevelItem(row);
  if (tree.selectionMode() == QAbstractItemView::MultiSelection) {
    for (QTreeWidgetItem *selected : tree.selectedItems())
      if (selected != item) click(selected);
    if (!item->isSelected()) click(item);
  } else {
    click(item);
  }
  EXPECT_EQ(tree.selectedItems(), QList<QTreeWidgetItem *>{item});
}

// The sheet opened by its command, and the Settings page driven as a user does.
class SettingsPage : public StatisticsSheet {
protected:
  host::CSSettings &Open() {
    sheet = OpenStatistics();
    EXPECT_NE(sheet, nullptr);
    return *sheet->Settings();
  }
  // Physical disk 3 of controller 0 on channel 0, as the user picks it.
  void PickDisk(host::CSSettings &page, int targetRow) {
    EXPECT_TRUE(clienttest::Press(*Idc<QRadioButton>(page, 668)));
    SelectRows(Idc<QListWidget>(page, 632), {1});
    SelectRows(Idc<QListWidget>(page, 224), {1});
    SelectRows(Idc<QListWidget>(page, 628), {targetRow});
  }
  void SetPeriod(host::CSSettings &page, const char *seconds) {
    EXPECT_TRUE(clienttest::TypeInto(*Idc<QLineEdit>(page, 686), seconds));
  }
  // Turns to tab index; whether the sheet went there.
  bool Turn(int index) {
    return clienttest::ClickTab(*sheet->Tabs(), index) && sheet->Tabs()->currentIndex() == index;
  }
  // Leaves the Settings page for the Line Graph tab; whether it went.
  bool Leave() { return Turn(1); }
  host::CStatistSheet *sheet = nullptr;
};

} // namespace stattest
