// What the controller window's tests share: the families scenario's real
// server side (kivserv through socat, kivdrvd on the simulated host), an
// application object on a private data folder with scripted boxes, the
// configuration engine bound to the current connection, and the Global
// Status record of the server as the window sees it.
#pragma once

#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <vector>

#include "clients/san/card/card_model.h"
#include "clients/san/card/card_window.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/link/connection_port.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/server_connection.h"
#include "tests/clients/san_link_tests/families_fixture.h"
#include "tests/support/process.h"

namespace cardtest {

// The server's record: every controller of the list in the combo, one
// activity entry per controller.
class TestRecords : public san::ServerRecords {
public:
  void LoadControllers(int, std::span<const uint8_t> reply, const san::CServerConnection &) override {
    loads++;
    combo.clear();
    for (size_t c = 0; c < reply[8]; ++c) combo.push_back(uint8_t(c));
  }
  san::CControllerActivity *Activity(int, int controller) override {
    return controller >= 0 && controller < 8 ? &activity[size_t(controller)] : nullptr;
  }
  std::string ServerName(int) override { return "127.0.0.1"; }
  std::vector<uint8_t> ComboControllers() override { return combo; }
  std::vector<uint8_t> combo;
  std::array<san::CControllerActivity, 8> activity{};
  int loads = 0;
};

// The application over the real server side of Host (a scenario's
// simulated host with the administrator signed on).
template <class Host> class CardOn : public Host {
protected:
  void SetUp() override {
    Host::SetUp();
    if (this->HasFatalFailure()) return;
    std::filesystem::create_directories(data);
    san::AppStart start;
    start.data_folder = data;
    start.bridge.folder = this->dir.file("no-launcher");
    start.bridge.open_wait_ms = 0;
    app = std::make_unique<san::CClientApp>(this->context, std::move(start));
    san::InstallCardWindows(*app);
    app->connection = &this->admin;
    this->context.engine = &this->engine;
    description = san::ControllerDescription{};
  }
  void TearDown() override {
    this->context.engine = nullptr;
    app.reset();
    Host::TearDown();
  }

  // A model of controller (the application's current one) after its first
  // reload; the reload's result in *result.
  std::unique_ptr<san::CardModel> Load(uint8_t controller, int *result = nullptr) {
    app->m_nController = controller;
    this->context.current_controller = controller;
    auto model = std::make_unique<san::CardModel>(*app, this->admin, description, records, san::CardModel::Metrics{});
    const int r = model->Refresh();
    if (result) *result = r;
    else EXPECT_EQ(r, 0) << testing::PrintToString(this->BoxTexts());
    return model;
  }

  std::string data = this->dir.file("data");
  std::unique_ptr<san::CClientApp> app;
  san::ControllerDescription &description = san::TheControllerDescription();
  TestRecords records;
};

// A controller of each configuration family.
using CardTest = CardOn<linktest::Families>;

// One controller "units" of the new interface (firmware number 1832) on
// the kernel path: a target with LUNs 0, 1 and 5, a tape, a CD-ROM, a disk
// of 4096 blocks, logical drives 0, 2 and 5, an SES enclosure.
class UnitsHost : public linktest::SimulatedHost {
protected:
  void SetUp() override { StartOn(kivtest::source_dir() + "/etc/scenarios/units.json"); }
};
using UnitsTest = CardOn<UnitsHost>;

} // namespace cardtest
