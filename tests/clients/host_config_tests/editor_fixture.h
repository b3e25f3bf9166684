// A configuration editor over the engine fixture: drives put into the
// controller view's drive items, and the wizard's answers.
#pragma once

#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/wizard_record.h"
#include "tests/clients/host_config_tests/engine_fixture.h"

namespace hostconfig {

class EditorTest : public EngineTest {
protected:
  EditorTest() {
    Describe(0x700, true);
    editor.channels = 2;
    editor.SetSettings(&answers);
  }
  // A present drive of size MB at channel:target in the view, with the
  // view's state index (1 available, 0 member, 2 hot spare).
  CDiskItem &ViewDrive(int channel, int target, uint32_t mb, int state = kDriveUnconfigured, int shared = 0) {
    CDiskItem &d = view.drive_items[size_t(channel) * kDriveItemTargets + size_t(target)];
    d = Item(channel, target, mb, state, shared);
    return d;
  }
  static CDiskItem Item(int channel, int target, uint32_t mb, int state = kDriveUnconfigured, int shared = 0) {
    CDiskItem d;
    d.present = 1;
    d.channel = channel;
    d.target = target;
    d.size = mb;
    d.state = state;
    d.shared = shared;
    return d;
  }

  WizardRecord wizard;
  FinishAnswers answers;
  EditorSurroundings surroundings{&connection, engine.get(), &view, &wizard, &app};
  CConfigEditor editor{surroundings};
};

} // namespace hostconfig
