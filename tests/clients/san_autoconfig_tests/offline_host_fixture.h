// The real server side on the simulated host of the offline configuration
// sources: an old-interface controller whose free disks match the older
// configuration file's fixture, and a new-interface pair with 8 targets a
// channel and disks of two sizes.
#pragma once

#include "tests/clients/san_link_tests/families_fixture.h"
#include "tests/support/process.h"

namespace autotest {

class OfflineHost : public linktest::Families {
protected:
  void SetUp() override {
    StartOnFamilies(kivtest::source_dir() + "/etc/scenarios/offline-config.json");
    if (HasFatalFailure()) return;
    context.engine = &engine;
    ASSERT_TRUE(families.count(2) && families.count(4)) << "an old controller and a new-interface pair";
  }
  // Makes the family's controller the current one.
  uint8_t SelectCurrent(int family) {
    const uint8_t controller = Select(family);
    context.current_controller = controller;
    return controller;
  }
};

} // namespace autotest
