// kiv2cl's Settings sheet: the Event Editor page and the alarm flags the
// apply resolves from it.
#include <filesystem>

#include "clients/common/events/event_catalogue.h"
#include "clients/host/shell/event_page.h"
#include "clients/host/shell/user_pref_page.h"
#include "tests/clients/host_settings_tests/settings_fixture.h"

using namespace host;
using namespace hostsettings;
using common::CEventDefinition;

namespace {

constexpr int kPagerEnable = 1694, kPagerGlobal = 1793, kFaxEnable = 1697, kFaxGlobal = 1795, kSoundEnable = 1696,
              kSoundGlobal = 1792, kSeverity = 1702, kEventList = 1700, kUserId = 1701, kMessage = 1693;

// Entries 0 and 1 of the working table get these enables words and priorities.
void SetFirstTwo(uint32_t enables0, uint32_t priority0, uint32_t enables1, uint32_t priority1) {
  auto table = EventDefinitionTableCopy();
  table[0].alarmEnables = enables0;
  table[0].priority = priority0;
  table[1].alarmEnables = enables1;
  table[1].priority = priority1;
  CopyIntoEventDefinitionTable(table, -1);
}

} // namespace

TEST_F(SettingsTest, GlobalBoxesFollowTheAlertPreferences) {
  AlertSettings alerts;
  alerts.pager_on = 1; // level 0 only
  alerts.fax_on = 31;
  app_.SetAlerts(alerts);
  SetFirstTwo(CEventDefinition::kUseGlobalPager | CEventDefinition::kUseGlobalFax, 0, 1u << 1 /* own fax */, 3);
  ASSERT_EQ(RunSheet([&](CSettingsSheet &sheet) {
    Turn(sheet, 3);
    CEventPage &page = *sheet.EventPage();
    auto *pager = Control<QCheckBox>(page, kPagerEnable);
    EXPECT_TRUE(pager->isChecked());
    EXPECT_FALSE(pager->isEnabled());
    Choose(Control<QComboBox>(page, kSeverity), 2);
    EXPECT_FALSE(pager->isChecked());
    EXPECT_FALSE(pager->isEnabled());

    // The next event's fax box is its own: enabled, with its own bit.
    Choose(Control<QComboBox>(page, kEventList), 1);
    auto *fax = Control<QCheckBox>(page, kFaxEnable);
    EXPECT_TRUE(fax->isEnabled());
    EXPECT_TRUE(fax->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(page, kFaxGlobal)->isChecked());
    EXPECT_EQ(page.Table()[0].priority, 2u); // the first event was stored on the way

    // Unchecking a Global box keeps the global result as the event's own.
    EXPECT_TRUE(clienttest::Press(*Control<QCheckBox>(page, kSoundGlobal))); // on: sound mask 0 gives off
    EXPECT_TRUE(clienttest::Press(*Control<QCheckBox>(page, kFaxGlobal)));   // on: level 3 of 31 gives on
    EXPECT_FALSE(fax->isEnabled());
    EXPECT_TRUE(clienttest::Press(*Control<QCheckBox>(page, kFaxGlobal))); // off again
    EXPECT_TRUE(fax->isEnabled());
    EXPECT_TRUE(fax->isChecked());
    // An Enable box is grey while its Global box is on; with it off, a
    // click sets the event's own.
    EXPECT_TRUE(Control<QCheckBox>(page, kSoundGlobal)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(page, kSoundEnable)->isEnabled());
    EXPECT_TRUE(clienttest::Press(*Control<QCheckBox>(page, kSoundGlobal)));
    EXPECT_TRUE(clienttest::Press(*Control<QCheckBox>(page, kSoundEnable)));
    EXPECT_TRUE(Control<QCheckBox>(page, kSoundEnable)->isChecked());
    Turn(sheet, 0); // the page left
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
    const CEventDefinition &e = page.Table()[1];
    EXPECT_EQ(e.alarmEnables & CEventDefinition::kUseGlobalAll, 0u);
    EXPECT_EQ(e.alarmEnables & 0x3F, (1u << 1) | (1u << 5));
    return false;
  }),
            QDialog::Rejected);
}

TEST_F(SettingsTest, DefaultAllThenOkResolvesEveryEventFromTheMasks) {
  auto table = EventDefinitionTableCopy();
  for (CEventDefinition &d : table)
    if (d.code != -1) d.alarmEnables = 0x3F, d.effectiveAlarms = 0x3F;
  CopyIntoEventDefinitionTable(table, -1);
  boxes_.ExpectBox("All alarm settings for all events will be reset to user defaults as set in Alert Preferences."
                   "\n\nDo you want to proceed?",
                   plat::IDYES);
  ASSERT_EQ(RunSheet([](CSettingsSheet &sheet) {
              CUserPref &prefs = *sheet.PreferencesPage();
              for (int id : {1868, 1881, 1897, 1894, 1890}) EXPECT_TRUE(clienttest::PressId(prefs, id));
              Turn(sheet, 3);
              EXPECT_TRUE(clienttest::Press(*Control<QPushButton>(*sheet.EventPage(), 1798)));
              return true;
            }),
            QDialog::Accepted);
  // Masks: pager level 0, fax 2, e-mail 1, launch 3, sound 4.
  const uint32_t by_level[5] = {1u << 0, 1u << 2, 1u << 1, 1u << 4, 1u << 5};
  for (const CEventDefinition &d : EventDefinitionTableCopy()) {
    if (d.code == -1) break;
    EXPECT_EQ(d.alarmEnables & CEventDefinition::kUseGlobalAll, CEventDefinition::kUseGlobalAll) << d.code;
    EXPECT_EQ(d.effectiveAlarms & 0x37, by_level[d.priority]) << d.code;
  }
  // The file was written at once.
  EXPECT_TRUE(std::filesystem::exists(GetClientFileNames().event_definitions));
}

TEST(EventAlarmFlags, ResolveStopsAtTheEndEntry) {
  std::vector<CEventDefinition> table(300);
  for (size_t i = 0; i < table.size(); ++i) {
    table[i].code = int32_t(i + 1);
    table[i].priority = uint32_t(i % 6); // 5: no level
    table[i].alarmEnables = CEventDefinition::kUseGlobalPager | (1u << 1);
    table[i].effectiveAlarms = 1u << 3 | 1u << 2;
  }
  table[100].code = -1;
  AlertPreferences masks;
  masks.pager_mask = 31;
  ResolveAlarmFlags(table, masks);
  EXPECT_EQ(table[0].effectiveAlarms, 1u << 0 | 1u << 1 | 1u << 3); // bit 3 stays, own e-mail off
  EXPECT_EQ(table[5].effectiveAlarms, 1u << 1 | 1u << 3);           // priority 5 has no level
  EXPECT_EQ(table[99].effectiveAlarms, 1u << 0 | 1u << 1 | 1u << 3);
  EXPECT_EQ(table[101].effectiveAlarms, 1u << 3 | 1u << 2); // behind the end entry: untouched
}

TEST_F(SettingsTest, DefaultRestoresTheCatalogueEntryOrOnlyTheGlobalBits) {
  auto table = EventDefinitionTableCopy();
  const size_t end = common::FindEventDefinitionIndex(table, -1);
  table[0].description = "edited";
  table[0].alarmEnables = 1;
  // An event behind the catalogue's entries.
  table[end].code = 5000;
  table[end].userEventId = 9000;
  table[end].description = "own event";
  table[end].alarmEnables = 2;
  table[end + 1] = CEventDefinition();
  CopyIntoEventDefinitionTable(table, -1);

  ASSERT_EQ(RunSheet([&](CSettingsSheet &sheet) {
    Turn(sheet, 3);
    CEventPage &page = *sheet.EventPage();
    EXPECT_TRUE(clienttest::Press(*Control<QPushButton>(page, 1902)));
    EXPECT_EQ(Control<QLineEdit>(page, kMessage)->text().toStdString(),
              common::DefaultEventDefinitions()[0].description);
    Choose(Control<QComboBox>(page, kEventList), int(end));
    EXPECT_TRUE(clienttest::Press(*Control<QPushButton>(page, 1902)));
    Turn(sheet, 0); // the page left
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
    EXPECT_EQ(page.Table()[end].description, "own event");
    EXPECT_EQ(page.Table()[end].code, 5000);
    EXPECT_EQ(page.Table()[end].alarmEnables & CEventDefinition::kUseGlobalAll, CEventDefinition::kUseGlobalAll);
    EXPECT_EQ(page.Table()[0].alarmEnables & 0xFF, common::DefaultEventDefinitions()[0].alarmEnables & 0xFF);
    return false;
  }),
            QDialog::Rejected);
}

TEST_F(SettingsTest, ABadUserEventIdIsRefusedAndTheEntryKeepsItsValues) {
  const std::string refusal = "Please enter an integer between 0 and 65535.";
  ASSERT_EQ(RunSheet([&](CSettingsSheet &sheet) {
    Turn(sheet, 3);
    CEventPage &page = *sheet.EventPage();
    const CEventDefinition before = page.Table()[0];
    for (const char *bad : {"65536", "abc", "-1"}) {
      EXPECT_TRUE(clienttest::TypeInto(*Control<QLineEdit>(page, kUserId), bad));
      EXPECT_TRUE(clienttest::TypeInto(*Control<QLineEdit>(page, kMessage), "changed"));
      boxes_.ExpectBox(refusal, plat::IDOK);
      Turn(sheet, 0);
      EXPECT_EQ(sheet.Tabs()->currentIndex(), 3) << bad;
    }
    // A change of event shows the new one all the same.
    boxes_.ExpectBox(refusal, plat::IDOK);
    Choose(Control<QComboBox>(page, kEventList), 1);
    EXPECT_EQ(page.CurrentIndex(), 1);
    EXPECT_EQ(Control<QLineEdit>(page, kUserId)->text().toUInt(), page.Table()[1].userEventId);
    EXPECT_EQ(page.Table()[0].userEventId, before.userEventId);
    EXPECT_EQ(page.Table()[0].description, before.description);
    EXPECT_TRUE(clienttest::TypeInto(*Control<QLineEdit>(page, kUserId), "65535"));
    Turn(sheet, 0);
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
    EXPECT_EQ(page.Table()[1].userEventId, 65535u);
    return false;
  }),
            QDialog::Rejected);
}
