// What the link tests share: a client context aimed at a loopback port,
// scripted boxes that fail the test when an unexpected one shows, and the
// box texts a test saw.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "clients/platform/sockets.h"
#include "clients/san/link/server_connection.h"
#include "tests/clients/support/client_test_support.h"

namespace linktest {

class LinkTest : public ::testing::Test {
protected:
  LinkTest() {
    plat::LoadSocketLibrary();
    context.interaction = &boxes;
    context.current_server_address = htonl(INADDR_LOOPBACK);
    context.mark_current_server_offline = [this] { ++offline_marks; };
  }
  ~LinkTest() override { plat::LoadSocketLibrary(); }

  // The texts of every box shown so far.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto &b : boxes.Boxes()) texts.push_back(b.text);
    return texts;
  }

  clienttest::ScriptedBoxes boxes;
  san::ClientContext context;
  int offline_marks = 0;
};

} // namespace linktest
