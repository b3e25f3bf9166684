// The built-in event catalogue, the table operations over it and the
// device address formats.
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <vector>

#include "clients/common/events/event_catalogue.h"
#include "clients/common/events/event_repeats.h"
#include "clients/common/events/event_source.h"
#include "protocol/event_codes.h"

using namespace common;

namespace {

// The expansion pushes the codes in the list's own order and drops the names, so comparing this
// vector with the catalogue's codes checks the order as well as the set.
std::vector<uint32_t> NamedCodes() {
  std::vector<uint32_t> codes;
#define KIV_CODE(code, name) codes.push_back(code);
  KIV_EVENT_CODES(KIV_CODE)
#undef KIV_CODE
  return codes;
}

} // namespace

TEST(EventCatalogue, HoldsEveryNamedCodeOnceInOrderThenTheEndEntry) {
  const auto &table = DefaultEventDefinitions();
  std::vector<uint32_t> codes;
  std::map<uint32_t, int> per_priority;
  for (size_t i = 0; i < kCatalogueEvents; ++i) {
    const CEventDefinition &d = table[i];
    // The first entry has no predecessor, and back() on an empty vector is undefined. From the
    // second entry on, the strict comparison rules out duplicates as well as disorder.
    if (!codes.empty()) {
      EXPECT_GT(uint32_t(d.code), codes.back()) << "entry " << i;
    }
    codes.push_back(uint32_t(d.code));
    ++per_priority[d.priority];
    EXPECT_EQ(d.userEventId, uint32_t(d.code));
    EXPECT_EQ(d.severityName, SeverityName(d.priority));
    // Both alarm words start at zero; bits such as the use-global ones are set later, on a copy of
    // the entry.
    EXPECT_EQ(d.alarmEnables, 0u);
    EXPECT_EQ(d.effectiveAlarms, 0u);
    EXPECT_LT(d.addressFormat, kAddressFormatCount);
    EXPECT_LE(d.viewAction, 20u);
    EXPECT_FALSE(d.cause.empty() || d.action.empty()) << d.code;
  }
  EXPECT_EQ(codes, NamedCodes());
  // The counts add up to 5 + 55 + 65 + 18 + 110 = 253, the index at which the copy test below
  // finds the end entry.
  EXPECT_EQ(per_priority, (std::map<uint32_t, int>{{0, 5}, {1, 55}, {2, 65}, {3, 18}, {4, 110}}));

  const CEventDefinition &end = table[kCatalogueEvents];
  EXPECT_EQ(end.code, -1);
  // The id is unsigned, so it holds the same all-ones pattern that code holds as -1.
  EXPECT_EQ(end.userEventId, 0xFFFFFFFFu);
  EXPECT_EQ(end.priority, 0u);
  EXPECT_EQ(end.severityName, "Critical");
  EXPECT_EQ(end.description, "Unknown");
  EXPECT_EQ(end.cause, "Unknown");
  EXPECT_EQ(end.action, "Unknown");
  EXPECT_EQ(end.addressFormat + end.viewAction + end.eventClass, 0u);

  EXPECT_EQ(CatalogueEntry(441).description, "A replacement controller attempted to stop the surviving controller.");
  EXPECT_EQ(CatalogueEntry(28).action, "Read the request sense data to understand\nthe root cause.");
  // Addresses are compared, not contents: the lookup must return a reference into the shared
  // table, never a copy of the end entry.
  EXPECT_EQ(&CatalogueEntry(4711), &end); // an unknown code finds the end entry
}

TEST(EventCatalogue, CopiesWithinTheDestinationsCapacity) {
  const auto &catalogue = DefaultEventDefinitions();
  // One destination is larger than the 254-entry source and one smaller, so each side in turn sets
  // where the copy stops.
  std::vector<CEventDefinition> big(512), small(100);
  big[300].code = 7; // behind the end entry: left alone
  // Index -1 asks for the whole table, end entry included; an index from 0 up asks for that single
  // entry.
  CopyEventDefinitions(big, catalogue, -1);
  EXPECT_EQ(big[252].code, 944);
  EXPECT_EQ(big[253].code, -1);
  EXPECT_EQ(big[253].description, "Unknown");
  EXPECT_EQ(big[300].code, 7);
  CopyEventDefinitions(small, catalogue, -1); // stops at the smaller table's end
  EXPECT_EQ(small[99].code, catalogue[99].code);

  std::vector<CEventDefinition> one(512);
  one[0].slotIndex = 9;
  CopyEventDefinitions(one, catalogue, 0);
  EXPECT_EQ(one[0].code, 1);
  EXPECT_EQ(one[0].slotIndex, 9u); // the slot index is not copied
  // A free entry's code is already -1, so the check in the loop cannot tell a copied end entry
  // from an untouched slot. The empty description after the loop does: the single-entry form
  // leaves slot 253 alone, while the whole-table form put "Unknown" there.
  for (int index : {253, 254, 600, -2}) { // the end entry, past the source, past both, negative
    CopyEventDefinitions(one, catalogue, index);
    // 600 and -2 lie outside the destination, so for them the test only makes the call and must
    // not index the vector itself.
    if (index >= 0 && index < 512) {
      EXPECT_EQ(one[size_t(index)].code, -1) << index;
    }
  }
  EXPECT_EQ(one[253].description, "");
}

TEST(EventCatalogue, LooksUpByCodeAndUserId) {
  std::vector<CEventDefinition> table(512);
  CopyEventDefinitions(table, DefaultEventDefinitions(), -1);
  EXPECT_EQ(FindEventDefinitionIndex(table, 12), 11u);
  // An unknown code yields the end entry's index, so the result can still be used as an index into
  // a table that has an end entry.
  EXPECT_EQ(FindEventDefinitionIndex(table, 4711), 253u);
  EXPECT_EQ(EventCodeFromUserId(table, 392), 392);
  // Id 0 matches a default entry behind the end entry, so this search does not stop at the end
  // entry. The result is that free entry's code, -1, which differs from 0xFFFF, the answer when no
  // id matches.
  EXPECT_EQ(EventCodeFromUserId(table, 0), -1); // the first free entry's id is 0
  EXPECT_EQ(EventCodeFromUserId(table, 4711), 0xFFFF);
  std::vector<CEventDefinition> no_end(3);
  for (auto &d : no_end) d.code = 5;
  // With neither the code nor an end entry present, the result is the table's size, 3, which is no
  // valid index.
  EXPECT_EQ(FindEventDefinitionIndex(no_end, 6), 3u); // stays inside the table
}

TEST(EventCatalogue, UseGlobalBits) {
  CEventDefinition d;
  // The setters return the object and add to the bits already there: 0x10000, then 0x80000 more
  // makes 0x90000, then all six bits from 16 to 21 make 0x3F0000.
  EXPECT_EQ(d.SetUseGlobalPager().alarmEnables, 0x10000u);
  EXPECT_EQ(d.SetUseGlobalReserved().alarmEnables, 0x90000u);
  EXPECT_EQ(d.SetAllUseGlobal().alarmEnables, 0x3F0000u);
  EXPECT_EQ(d.effectiveAlarms, 0u);
  // The constructor cuts its inputs: priority 0x104 becomes 4, and alarm word 0x12345 loses bit 16
  // and becomes 0x2345, stored in both alarm fields.
  CEventDefinition c(5, 5, 0x104, 0x12345, "d", "s", "c", "a", 1, 2, 3);
  EXPECT_EQ(c.priority, 4u);
  EXPECT_EQ(c.alarmEnables, 0x2345u);
  EXPECT_EQ(c.effectiveAlarms, 0x2345u);
}

TEST(DeviceAddress, EveryFormatTakesItsValues) {
  // Controller 1, channel 2, target 3, LUN 4, detail word 0x0A0B0C0D.
  const char *want[kAddressFormatCount] = {
      "   ",
      "ctl: 1 chn: 2 tgt: 3 ",
      "ctl: 1 logdrv: 4 ",
      "ctl: 1 ",
      "ctl: 1 chn: 2 tgt: 3 Fan: 4 ",
      "ctl: 1 chn: 2 tgt: 3 Power Supply: 4 ",
      "ctl: 1 chn: 2 tgt: 3 Heat Sensor: 4 ",
      "ctl: 1 chn: 2 ",
      "ctl: 1 enclosure: 2 unit: 3 ",
      "ctl: 1 enclosure: 2 ",
      "ctl: 1 Abort Code: 0x0203 ",
      "ctl: 1 param: 0xa0b0c0d ",
      "wayvane: Curr HBTL: 1,2,3,4 ",
      "wayvane: Last HBTL: 1,2,3,4 ",
      "wayvane: Prev HBTL: 1,2,3,4 Curr HBTL: d,c,b,a ",
      "ctl: 1 Version: 2.03-04 ",
      "ctl: 1 Version: 2.03-04 Param: 0x0a0b0c0d ",
  };
  for (uint32_t i = 0; i < kAddressFormatCount; ++i)
    EXPECT_EQ(FormatEventSource(i, 1, 0x0A0B0C0D, 2, 3, 4), want[i]) << "format " << i;
  // Format 17 is one past the last row above and falls back to the three blanks of format 0.
  EXPECT_EQ(FormatEventSource(17, 1, 0, 2, 3, 4), "   ");
  // The two-digit padding seen in "2.03-04" is a minimum width, so 255 is printed whole.
  EXPECT_EQ(FormatEventSource(16, 255, 0xFFFFFFFF, 255, 255, 255),
            "ctl: 255 Version: 255.255-255 Param: 0xffffffff ");
}

TEST(RecentEvents, ARepeatOfTheLast64IsKnown) {
  RecentEventFilter filter;
  auto packet = [](uint32_t seq, uint32_t code, uint32_t time) {
    // Sequence number, code and time go in as little-endian words at offsets 16, 20 and 24.
    // Sequence 1000 (0x3E8), for example, puts E8 at offset 16 and 03 at 17. The other bytes stay
    // zero.
    std::vector<uint8_t> p(44);
    for (int i = 0; i < 4; ++i) {
      p[size_t(16 + i)] = uint8_t(seq >> (8 * i));
      p[size_t(20 + i)] = uint8_t(code >> (8 * i));
      p[size_t(24 + i)] = uint8_t(time >> (8 * i));
    }
    return p;
  };
  sockaddr_in a{}, b{};
  a.sin_addr.s_addr = htonl(0x7F000001);
  b.sin_addr.s_addr = htonl(0x7F000002);
  // The check also records: a packet answered with false is remembered, which is why the same call
  // on the next line gives true.
  EXPECT_FALSE(filter.Repeated(&a, packet(1, 12, 100).data()));
  EXPECT_TRUE(filter.Repeated(&a, packet(1, 12, 100).data()));
  a.sin_port = htons(4000); // a resend comes from another port
  EXPECT_TRUE(filter.Repeated(&a, packet(1, 12, 100).data()));
  EXPECT_FALSE(filter.Repeated(&b, packet(1, 12, 100).data()));
  EXPECT_FALSE(filter.Repeated(&a, packet(2, 12, 100).data()));
  EXPECT_FALSE(filter.Repeated(&a, packet(1, 13, 100).data()));
  EXPECT_FALSE(filter.Repeated(&a, packet(1, 12, 101).data()));
  // Without a sender the packet is not matched against those remembered for a, though its three
  // words are the same.
  EXPECT_FALSE(filter.Repeated(nullptr, packet(1, 12, 100).data()));
  for (uint32_t i = 0; i < 64; ++i) filter.Repeated(&a, packet(1000 + i, 1, 1).data());
  EXPECT_FALSE(filter.Repeated(&a, packet(1, 12, 100).data())); // forgotten after 64 others
}
