// The toolbar's controller combo as a user opens it in rukcl's frame over
// the families scenario's server: every controller's plate in its
// drop-down list shows its name whole.
#include <gtest/gtest.h>

#include <QAbstractItemView>

#include "tests/clients/san_views_tests/program_fixture.h"
#include "tests/clients/support/text_fit_check.h"

namespace {

class ControllerCombo : public viewtest::ProgramTest {};

TEST_F(ControllerCombo, ItsListShowsEveryControllerWhole) {
  StartProgram(viewtest::ServerStack::FamiliesScenario());
  ASSERT_FALSE(HasFatalFailure());
  OpenControllerWindow();
  ASSERT_FALSE(HasFatalFailure());
  san::CControllerCombo &combo = *Frame().GetControllerCombo();
  ASSERT_GT(combo.count(), 1);
  // A click on the closed combo opens its list.
  clienttest::Click(combo, combo.rect().center());
  QAbstractItemView &list = *combo.view();
  ASSERT_TRUE(Pump([&] { return list.isVisible(); }));
  for (int i = 0; i < combo.count(); ++i) {
    const QRect item = list.visualRect(combo.model()->index(i, 0));
    EXPECT_GE(item.width(), common::ControllerEntryWidth(list.fontMetrics(), combo.ItemName(i)))
        << combo.ItemName(i).toStdString();
  }
  for (const std::string &cut : clienttest::CutTexts(list)) ADD_FAILURE() << "text cut: " << cut;
  EXPECT_TRUE(clienttest::SaveOpened(*list.window(), "san", "CControllerCombo-list"));
  combo.hidePopup();
}

} // namespace
