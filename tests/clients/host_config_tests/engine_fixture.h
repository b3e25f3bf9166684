// What the configuration engine's tests share: a fresh engine over a
// controller view of its own, drives put straight into the view and the
// engine's survey tables, and a new-interface transport that serves one
// configuration model.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "clients/host/engine/config_engine.h"
#include "clients/host/link/server_connection.h"
#include "tests/clients/host_link_tests/host_fixture.h"

namespace hostconfig {

using namespace host;

// Serves a fixed configuration to the engine's new-interface reads and
// keeps what it is asked to write.
class ModelTransport : public NewConfigTransport {
public:
  int FillConfigModel(ConfigModel &out) override {
    ++fills;
    if (fill_status == 0) out = *model;
    return fill_status;
  }
  int FillConfigModelEx(ConfigModel &out, int group) override {
    last_group = group;
    return FillConfigModel(out);
  }
  int ApplyConfigurationOperation(const ConfigModel &written, int flag) override {
    *applied = written;
    last_flag = flag;
    return apply_status;
  }

  std::unique_ptr<ConfigModel> model = std::make_unique<ConfigModel>();
  std::unique_ptr<ConfigModel> applied = std::make_unique<ConfigModel>();
  int fill_status = 0, apply_status = 0;
  int fills = 0, last_group = -1, last_flag = -1;
};

class EngineTest : public hostlink::HostLinkTest {
protected:
  EngineTest() { engine->SetNewConfigTransport(&transport); }

  // The controller as the controller view describes it.
  void Describe(int firmware, bool new_interface, int channels = 2, int targets = 16) {
    view.limits = EngineLimits::ForController(firmware, new_interface, channels, targets);
    engine->SetCurrentController(firmware, view.limits.interface_kind);
    connection.m_NewInterface = new_interface ? 1 : 0;
    connection.m_ConfigKind = uint32_t(view.limits.interface_kind);
    connection.m_FirmwareNumber = uint32_t(firmware);
  }
  // An unconfigured disk of size usable blocks at slot, in the view and in
  // the engine's survey (present, ready).
  void Disk(int slot, uint32_t size) {
    PhysicalDeviceEntry d;
    d.present = 1;
    d.device_type = kPeripheralDisk;
    d.state = kMarkReady;
    d.size = size;
    view.devices[size_t(slot)] = d;
    engine->Devices()[size_t(slot)] = d;
    engine->UsableSizes()[size_t(slot)] = size;
    engine->SurveyMarks()[size_t(slot)] = kMarkReady;
    engine->working_marks[size_t(slot)] = kMarkReady;
  }
  void Disks(int first_slot, int count, uint32_t size) {
    for (int i = 0; i < count; ++i) Disk(first_slot + i, size);
  }
  // Drive group g of the given slots.
  void Group(int g, const std::vector<int> &slots) {
    DriveGroupEntry &group = engine->drive_groups[size_t(g)];
    group.count = uint16_t(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) group.slots[i] = uint16_t(slots[i]);
  }
  // The logical drives of the working model as (RAID code, drive count,
  // span count).
  const ModelLogicalDrive &Drive(int i) const { return engine->working_model.drives[size_t(i)]; }

  CServerConnection &connection = app.Link();
  ControllerViewTables view;
  ModelTransport transport;
  std::unique_ptr<ConfigEngine> engine = std::make_unique<ConfigEngine>(connection, view);
};

} // namespace hostconfig
