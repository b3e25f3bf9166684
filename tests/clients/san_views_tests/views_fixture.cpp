#include "tests/clients/san_views_tests/views_fixture.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"

namespace viewtest {

uint16_t PortFreeOnAllAddresses() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

uint32_t Address(const std::string &dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted.c_str(), &a);
  return a.s_addr;
}

Bytes ServerInfoReply(const Bytes &request, const std::string &text, const std::vector<FakeController> &list) {
  Bytes reply = clienttest::FakeServer::ReplyTo(request, 112 + 4 * list.size());
  reply[8] = uint8_t(list.size());
  std::memcpy(&reply[16], text.data(), std::min<size_t>(text.size(), 96));
  for (size_t i = 0; i < list.size(); ++i) proto::put_u32le(&reply[112 + 4 * i], list[i].word);
  return reply;
}

Bytes ControllerListReply(const Bytes &request, uint8_t os_code, const std::vector<FakeController> &list) {
  Bytes reply = clienttest::FakeServer::ReplyTo(request, 16 + 4 * list.size());
  reply[8] = uint8_t(list.size());
  reply[9] = os_code;
  for (size_t i = 0; i < list.size(); ++i) proto::put_u32le(&reply[16 + 4 * i], list[i].word);
  return reply;
}

Bytes ControllerInfoReply(const Bytes &request, const FakeController &c) {
  Bytes reply = clienttest::FakeServer::ReplyTo(request, 256);
  reply[109] = c.type;
  if (c.partner >= 0) {
    proto::put_u16le(&reply[110], 0x0104); // new interface, a dual-active partner
    reply[116] = uint8_t(c.partner);
  }
  reply[114] = 0x14;
  reply[115] = 0x15;
  std::memcpy(&reply[144], c.name.data(), std::min<size_t>(c.name.size(), 16));
  return reply;
}

Bytes RefusedReply(const Bytes &request, uint16_t status) {
  Bytes reply = clienttest::FakeServer::ReplyTo(request, 16);
  proto::put_u16le(&reply[12], status);
  return reply;
}

clienttest::FakeServer::Responder Kivserv(const std::string &text, uint8_t os_code,
                                          const std::vector<FakeController> *list) {
  return [=](const Bytes &request) {
    switch (request[4]) {
    case proto::KIVS_GET_SERVER_INFO:
      return clienttest::FakeServer::One(text.empty() ? RefusedReply(request, 0xF001)
                                                      : ServerInfoReply(request, text, *list));
    case proto::KIVS_GET_CONTROLLER_LIST: return clienttest::FakeServer::One(ControllerListReply(request, os_code, *list));
    case proto::KIVS_GET_CONTROLLER_INFO_NEW: {
      const size_t c = request[8];
      if (c < list->size() && (*list)[c].answers) return clienttest::FakeServer::One(ControllerInfoReply(request, (*list)[c]));
      return clienttest::FakeServer::One(RefusedReply(request, 0xF002));
    }
    }
    return clienttest::FakeServer::One(RefusedReply(request, 0xF003));
  };
}

void Press(QDialog &dialog, int id) {
  if (auto *button = Control<QPushButton>(dialog, id)) button->click();
}

plat::ScriptedInteraction::DialogScript SignOnScript(const std::string &user, const std::string &password,
                                                      bool remember) {
  return [=](QDialog &d) {
    Control<QLineEdit>(d, 196)->setText(QString::fromStdString(user));
    Control<QLineEdit>(d, 197)->setText(QString::fromStdString(password));
    Control<QCheckBox>(d, 607)->setChecked(remember);
    d.accept();
    return d.result();
  };
}

plat::ScriptedInteraction::DialogScript Cancel() {
  return [](QDialog &d) {
    d.reject();
    return d.result();
  };
}

void ViewsTest::SeedGroups(uint16_t data_port, const std::vector<std::string> &groups, const std::string &current,
                           const std::string &extra) {
  std::string text = "DATA_PORT=" + std::to_string(data_port) + "\n" + extra + "[IPSERVERGROUP]\n";
  for (const std::string &g : groups) text += g + "\n";
  text += "[IPSERVER]\n" + current + "=\n";
  Seed(text);
}

namespace {

void SendMouse(san::CGlobalStatus &view, QEvent::Type type, int index, Qt::KeyboardModifiers modifiers) {
  const QPoint at = view.Grid().BoxOrigin(index) + QPoint(20, 10) -
                    QPoint(0, view.verticalScrollBar()->value() * san::StatusGrid::kScrollStep);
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
  SendMouse(View(), QEvent::MouseButtonDblClick, index, Qt::NoModifier);
  SendMouse(View(), QEvent::MouseButtonRelease, index, Qt::NoModifier);
}

bool ViewsTest::PumpFor(const std::function<bool()> &probe, std::chrono::milliseconds timeout) {
  return clienttest::WaitUntil(
      [&] {
        QCoreApplication::processEvents();
        return probe();
      },
      timeout);
}

bool ViewsTest::WaitProbed(std::chrono::milliseconds timeout) {
  return PumpFor(
      [&] {
        for (int i = 0; i < View().ServerCount(); ++i)
          if (Record(i).probeState == san::kProbePending) return false;
        return true;
      },
      timeout);
}

} // namespace viewtest
