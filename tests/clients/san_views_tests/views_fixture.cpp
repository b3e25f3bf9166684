/*
 * Plays the user's part against the running client and reads back what the servers logged. Dialog
 * scripts type and press through the shared user-path helpers, while mouse events are built here
 * and sent straight to the view's viewport. The settings text has to be seeded before the client
 * starts. After that, tests pump the event loop until a condition on the view's records holds.
 */
#include "tests/clients/san_views_tests/views_fixture.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <cstring>
#include <gtest/gtest.h>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "tests/clients/support/user_path.h"

namespace viewtest {

void Press(QDialog &dialog, int id) { clienttest::PressId(dialog, id); }

plat::ScriptedInteraction::DialogScript SignOnScript(const std::string &user, const std::string &password,
                                                      bool remember) {
  // Captures by value, since the script runs after this function has returned and its reference
  // parameters may be gone.
  return [=](QDialog &d) {
    EXPECT_TRUE(clienttest::TypeInto(*Control<QLineEdit>(d, 196), QString::fromStdString(user)));
    EXPECT_TRUE(clienttest::TypeInto(*Control<QLineEdit>(d, 197), QString::fromStdString(password)));
    auto *remember_box = Control<QCheckBox>(d, 607);
    // A press toggles the box, so it is pressed only when its state differs from the wanted one.
    if (remember_box->isChecked() != remember) {
      EXPECT_TRUE(clienttest::Press(*remember_box));
    }
    EXPECT_TRUE(clienttest::PressId(d, 1));
    return d.result();
  };
}

plat::ScriptedInteraction::DialogScript Cancel() {
  return [](QDialog &d) {
    EXPECT_TRUE(clienttest::Press(d, "Cancel"));
    return d.result();
  };
}

std::vector<std::string> ServerStack::CommandsAfterScan() const {
  for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("kivserv-", 0) != 0) continue;
    const std::string log = kivtest::read_file(entry.path().string());
    // The last scan counts; the trailing space keeps a longer code such as 0xc1 from matching.
    const size_t scan = log.rfind("cmd 0xc ");
    if (scan == std::string::npos) continue;
    std::vector<std::string> codes;
    // Starting at scan + 1 leaves out the scan itself. Skipping four characters drops "cmd " and
    // keeps the prefix, so "cmd 0x1 " yields "0x1".
    for (size_t at = log.find("cmd 0x", scan + 1); at != std::string::npos; at = log.find("cmd 0x", at + 1))
      codes.push_back(log.substr(at + 4, log.find_first_of(" \n", at + 4) - at - 4));
    return codes;
  }
  return {};
}

size_t ServerStack::Connections() const {
  size_t count = 0;
  for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
    count += entry.path().filename().string().rfind("kivserv-", 0) == 0;
  return count;
}

void ViewsTest::SeedGroups(uint16_t data_port, const std::vector<std::string> &groups, const std::string &current,
                           const std::string &extra) {
  // extra lands ahead of the first section header, so it must end in a newline or the header would
  // join its last line.
  std::string text = "DATA_PORT=" + std::to_string(data_port) + "\n" + extra + "[IPSERVERGROUP]\n";
  for (const std::string &g : groups) text += g + "\n";
  text += "[IPSERVER]\n" + current + "=\n";
  Seed(text);
}

namespace {

void SendMouse(san::CGlobalStatus &view, QEvent::Type type, int index, Qt::KeyboardModifiers modifiers) {
  // BoxOrigin is in content coordinates; subtracting the scrolled distance gives the viewport
  // position.
  const QPoint at = view.Grid().BoxOrigin(index) + QPoint(20, 10) -
                    QPoint(0, view.verticalScrollBar()->value() * san::StatusGrid::kScrollStep);
  // The last button argument is the state after the event, hence no button held on a release.
  QMouseEvent event(type, QPointF(at), view.viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
  QCoreApplication::sendEvent(view.viewport(), &event);
}

} // namespace

void ViewsTest::Click(int index, Qt::KeyboardModifiers modifiers) {
  SendMouse(View(), QEvent::MouseButtonPress, index, modifiers);
  SendMouse(View(), QEvent::MouseButtonRelease, index, modifiers);
}

void ViewsTest::DoubleClick(int index) {
  Click(index);
  // Follows a full click, the order in which Qt delivers a real double click: press, release,
  // double click, release.
  SendMouse(View(), QEvent::MouseButtonDblClick, index, Qt::NoModifier);
  SendMouse(View(), QEvent::MouseButtonRelease, index, Qt::NoModifier);
}

bool ViewsTest::PumpFor(const std::function<bool()> &probe, std::chrono::milliseconds timeout) {
  return clienttest::WaitUntil(
      [&] {
        // Events run before each check, so probe sees what queued messages have just changed.
        QCoreApplication::processEvents();
        return probe();
      },
      timeout);
}

bool ViewsTest::WaitProbed(std::chrono::milliseconds timeout) {
  return PumpFor(
      [&] {
        // The count is read anew on each pass; an offline server counts as probed, and an empty
        // group succeeds at once.
        for (int i = 0; i < View().ServerCount(); ++i)
          if (Record(i).probeState == san::kProbePending) return false;
        return true;
      },
      timeout);
}

} // namespace viewtest
