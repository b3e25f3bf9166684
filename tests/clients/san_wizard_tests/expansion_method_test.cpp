// The manual Expand Array's method dialog on the families scenario's
// controller below the new interface: its buttons by the controller's
// arrays and span records, and the modes its choices set; its picture.
#include <gtest/gtest.h>

#include "clients/san/engine/config_engine.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/wizard/expansion_method_dlg.h"
#include "tests/clients/san_wizard_tests/wizard_fixture.h"

namespace wizardtest {
namespace {

using san::WizardPage;

class ExpansionMethod : public WizardTest {
protected:
  void SetUp() override {
    WizardTest::SetUp();
    if (HasFatalFailure()) return;
    Open(Of(2));
    app->m_bManualExpandAllowed = 1; // the devices view allows it with unused drives
  }
  // The manual method dialog's Expand Array; check runs on the method dialog.
  void ExpandArray(san::CRaidSheet &sheet, std::function<int(QDialog &)> check) {
    ExpectMethod(571);
    boxes.ExpectDialog("CExpansionMethodDlg", std::move(check));
    Click(*sheet.Page(WizardPage::kWelcome), 397);
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  }
};

TEST_F(ExpansionMethod, ASingleSpanOffersBothAndTheChoiceSetsTheMode) {
  san::CRaidSheet *sheet = RunWizardCommand();
  ASSERT_NE(sheet, nullptr);
  ExpandArray(*sheet, [](QDialog &d) {
    auto &m = static_cast<san::CExpansionMethodDlg &>(d);
    EXPECT_TRUE(m.expand_button->isEnabled());
    EXPECT_TRUE(m.add_button->isEnabled());
    EXPECT_EQ(d.windowTitle().toStdString(), "Online Expansion Method");
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CExpansionMethodDlg"));
    clienttest::Press(*m.add_button);
    return d.result();
  });
  EXPECT_EQ(Engine().Wizard().wizard_mode, san::kWizardAddLogicalDrive);
  BackToWelcome(*sheet);
  ExpandArray(*sheet, [](QDialog &d) {
    clienttest::Press(*static_cast<san::CExpansionMethodDlg &>(d).expand_button);
    return d.result();
  });
  EXPECT_EQ(Engine().Wizard().wizard_mode, san::kWizardCapacityExpansion);
}

TEST_F(ExpansionMethod, ASpannedArrayOffersAddOnlyAndAFullOneNeither) {
  san::CServerConnection &link = app->Connection();
  // A second logical drive whose first span is another array but which
  // holds array 0's first drive: array 0 is spanned.
  san::LogicalDriveRecord spanned = link.m_LogicalDrives[0];
  spanned.span_count = 2;
  spanned.span_arrays[0] = 5;
  link.m_LogicalDrives[1] = spanned;
  {
    san::CExpansionMethodDlg d(nullptr);
    EXPECT_FALSE(d.expand_button->isEnabled());
    EXPECT_TRUE(d.add_button->isEnabled());
  }
  san::TheControllerDescription().MaxDrivesPerArray = link.m_DiskArrays[0].member_count;
  san::CExpansionMethodDlg d(nullptr);
  EXPECT_FALSE(d.expand_button->isEnabled());
  EXPECT_FALSE(d.add_button->isEnabled());
}

} // namespace
} // namespace wizardtest
