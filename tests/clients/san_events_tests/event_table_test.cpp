// rukcl's working event table.
#include <gtest/gtest.h>

#include "clients/common/events/event_catalogue.h"
#include "clients/san/events/event_table.h"

using namespace san;

// Entry 253 is the fallback for unknown codes and 254 a blank one. Both have code -1, so only the
// description and user ID tell them apart.
TEST(SanEventTable, HoldsTheCatalogueWithEveryUseGlobalBit) {
  InitEventTable();
  const auto &table = EventDefinitionTable();
  for (size_t i = 0; i < kEventTableSize; ++i) {
    EXPECT_EQ(table[i].alarmEnables, 0x3F0000u) << i;
    EXPECT_EQ(table[i].effectiveAlarms, 0u) << i;
  }
  EXPECT_EQ(table[0].code, 1);
  EXPECT_EQ(table[252].code, 944);
  EXPECT_EQ(table[253].code, -1);
  EXPECT_EQ(table[253].description, "Unknown");
  EXPECT_EQ(table[254].code, -1);
  EXPECT_EQ(table[254].userEventId, 0u);
  EXPECT_EQ(table[254].description, "");

  EXPECT_EQ(FindEventDefinition(441).description,
            "A replacement controller attempted to stop the surviving controller.");
  const common::CEventDefinition &unknown = FindEventDefinition(4711);
  // Addresses are compared because the lookup must return the table's own fallback entry, not a
  // lookalike.
  EXPECT_EQ(&unknown, &table[253]);
  EXPECT_EQ(unknown.severityName, "Critical");
  EXPECT_EQ(unknown.userEventId, 0xFFFFFFFFu);
  // The two misses differ: ID 0 gives -1, an unknown ID gives 0xFFFF.
  EXPECT_EQ(EventCodeFromUserId(0), -1);
  EXPECT_EQ(EventCodeFromUserId(12), 12);
  EXPECT_EQ(EventCodeFromUserId(4711), 0xFFFF);
}
