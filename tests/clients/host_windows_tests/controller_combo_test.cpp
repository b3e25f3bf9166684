// The toolbar's controller box of the frame main() builds, over the host
// client's simulated host (pci0 "KIV 3000 PCI", pci1 "KIV 2000 PCI"): each
// controller's plate shows its name whole in the closed box, at the size
// the frame gives the box.
#include "clients/host/shell/controller_combo_box.h"
#include "clients/host/shell/main_frame.h"
#include "tests/clients/host_windows_tests/windows_program.h"
#include "tests/clients/support/user_path.h"

namespace hostwindows {
namespace {

using ControllerBox = WindowsProgram;

TEST_F(ControllerBox, EachControllersNameShowsWholeInTheClosedBox) {
  host::CControllerComboBox &combo = *Frame().GetControllerCombo();
  ASSERT_EQ(combo.count(), 2);
  ASSERT_EQ(combo.currentIndex(), 0);
  clienttest::Idle(); // the frame's rules take the grey off
  EXPECT_TRUE(clienttest::SaveOpened(combo, "host", "CControllerComboBox"));
  ASSERT_TRUE(clienttest::ChooseComboItem(combo, 1));
  ASSERT_TRUE(Pump([&] { return app->m_CurrentController == 1; }));
  clienttest::ExpectWhole(combo, "the second controller chosen");
}

} // namespace
} // namespace hostwindows
