// A fixed data source for the agent's tables, standing in for the driver
// daemon's data: a few rows per group with values computed from the group,
// column and row, so tests can name every expected value.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "agent/agent_services.h"
#include "agent/attribute_source.h"
#include "agent/ber.h"

namespace agent_fixture {

// The agent's enterprise number, and the OID of a column of its tables
// (1.3.6.1.4.1.<enterprise>.1.1.1.<group>.1.<column>) with an instance after it.
inline constexpr uint32_t kEnterprise = KIV_ENTERPRISE_NUMBER;
inline agent::Oid column(uint32_t group, uint32_t col, std::initializer_list<uint32_t> instance = {}) {
  agent::Oid oid = {1, 3, 6, 1, 4, 1, kEnterprise, 1, 1, 1, group, 1, col};
  oid.insert(oid.end(), instance);
  return oid;
}

using Row = std::array<uint32_t, 3>;   // unused trailing indexes are 0

// Rows of the fixture, per group, in index order:
//   a2 controllers 0 and 1; a3 and a6 logical drives 0.0, 0.1, 0.2, 1.0;
//   a4 and a7 devices 0.0.0, 0.0.1, 0.1.0, 0.1.3, 1.0.2; a8 cabinets
//   0.0.0 and 1.2.1; a9 events 0, 1, 2; a10 battery 0; a5 scalars.
const std::map<int, std::vector<Row>> &fixture_rows();

// The integer of a non-index column: g * 100000 + c * 1000 + i0 * 100 + i1 * 10 + i2.
uint32_t fixture_number(int group, int column, const Row &row);
// The text of a string column: "g<g>c<c>:<i0>.<i1>.<i2>", for a5 "a5 column <c>",
// and for a2ArrayInformation (column 31) 300 characters.
std::string fixture_text(int group, int column, const Row &row);

// Follows the attribute layer's conventions: index columns 1 and 2 travel
// increased by one, the next variant increases the last index (modulo 2^32)
// and every answer is for the first row at or after the index values.
class FixtureSource : public agent::AttributeSource {
public:
  FixtureSource();
  const agent::AttributeValue *CiGetAttribute(int group, int attribute, int index_count,
                                              const agent::IndexItem *items) override;
  const agent::AttributeValue *CiGetAttributeExact(int group, int attribute, int index_count,
                                                   const agent::IndexItem *items) override;
  // Calls since construction (both variants).
  int calls = 0;

private:
  const agent::AttributeValue *lookup(int group, int attribute, int index_count, const agent::IndexItem *items,
                                      bool next);
  std::map<int, std::vector<int>> string_columns_;
  std::map<int, std::vector<int>> counter_columns_;
  agent::AttributeValue value_;
};

class FixtureServices : public agent::AgentServices {
public:
  agent::AttributeSource &attributes() override { return source_; }
  bool start_cache(const agent::AgentSettings &) override { return true; }
  void start_poll(agent::TrapSender &traps) override { poll_traps = &traps; }
  void stop_poll() override { ++poll_stops; }

  // Set from the agent's thread, read by tests.
  std::atomic<agent::TrapSender *> poll_traps{nullptr};
  std::atomic<int> poll_stops{0};

private:
  FixtureSource source_;
};

} // namespace agent_fixture
