// The configuration files against the real server side: the simulated
// host of the configuration files' scenario (a new-interface controller
// "fsi1" with two logical drives, a hot spare, an enclosure and a
// parameter block; its twin "fsi2" with the same drives and no
// configuration; old controllers "fam2" below firmware number 1379,
// "fam3" of six channels from 1379 and "fam0" below 787), kivserv through
// socat, the administrator signed on and the shell's seams scripted.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "clients/san/files/config_file_commands.h"
#include "clients/san/engine/lun_map_image.h"
#include "tests/clients/san_link_tests/families_fixture.h"

namespace filestest {

// A file's content ("" when it cannot be read).
inline std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ConfigFiles : public linktest::SimulatedHost {
protected:
  void SetUp() override {
    StartOn(ScenarioPath());
    if (HasFatalFailure()) return;
    ASSERT_EQ(admin.GetControllerList(), 0);
    const int count = admin.m_Buffer[8];
    // The controllers come in the scenario's order.
    static const struct {
      const char *id;
      uint16_t firmware_number;
    } kOrder[] = {{"fsi1", 0x700}, {"fsi2", 0x700}, {"fam2", 0x500}, {"fam3", 0x600}, {"fam0", 0x300}};
    ASSERT_EQ(count, 5);
    for (uint8_t c = 0; c < 5; ++c) {
      ASSERT_EQ(admin.GetControllerInfoNew(c), 0);
      ASSERT_EQ(admin.m_Buffer[29] << 8 | admin.m_Buffer[28], kOrder[c].firmware_number) << kOrder[c].id;
      controllers[kOrder[c].id] = c;
    }
    context.server_name = "simhost";
    context.user_name = kAdmin;
    context.product_version = "1.0";
    context.controller_type = 100;
    context.confirm_data_destructive = [this] {
      ++confirmations;
      return confirm;
    };
    context.refresh_controller_window = [this] { ++refreshes; };
  }

  // The scenario the host runs: the configuration files' scenario.
  virtual std::string ScenarioPath() { return ConfigFilesScenario(); }

  // Makes the controller current, as the controller window does.
  uint8_t Select(const std::string &id) {
    const uint8_t controller = controllers.at(id);
    EXPECT_EQ(linktest::ReloadController(admin, engine, controller), 0) << id;
    context.controller_name = id;
    return controller;
  }

  std::string Path(const std::string &name) const { return dir.file(name); }
  static std::string Read(const std::string &path) { return ReadFile(path); }

  // A command that reached a controller: the wrapper (0x22 new interface,
  // 0x20 old), the sub-opcode or opcode, and CDB bytes 3-9.
  struct Command {
    unsigned wrapper = 0, code = 0;
    std::array<unsigned, 7> bytes{};
  };
  std::vector<Command> Commands(size_t from);
  // The new-interface sub-opcodes among commands that change what a
  // controller keeps (202, 212, 192, 209, 144).
  static std::vector<unsigned> Writes(const std::vector<Command> &commands);

  // The data bytes of a saved file's section, and its data lines.
  static std::vector<uint8_t> SectionBytes(const std::string &text, const std::string &begin, size_t *lines = nullptr);

  // What the current controller holds now.
  std::vector<uint8_t> GroupStream();
  san::LunMapImage LunMap();
  std::vector<uint8_t> Parameters();
  std::vector<uint8_t> Image(size_t length);

  san::ConfigurationFiles files{admin, engine};
  std::map<std::string, uint8_t> controllers;
  bool confirm = true;
  int confirmations = 0, refreshes = 0;
};

} // namespace filestest
