// Which servers the host discovery asks and with which pair: groups by
// the search setting, one request per address, no name no request, and
// only a server's own kept pair.
#include <gtest/gtest.h>

#include <map>

#include "clients/san/link/host_discovery.h"

namespace san {
namespace {

struct Servers {
  common::ServerGroupTable table;
  std::map<std::string, uint32_t> addresses{{"alpha", 2}, {"beta", 3}, {"beta-again", 3}, {"gamma", 4},
                                            {"10.0.0.5", 5}};
  std::map<uint32_t, std::string> names{{2, "alpha"}, {3, "beta"}, {4, "gamma"}};
  std::map<uint32_t, std::pair<std::string, std::string>> pairs{{3, {"beta-admin", "b-secret"}}};
  std::vector<std::string> progress;
  DiscoverySources Sources(bool all, bool older) {
    DiscoverySources s;
    s.groups = &table;
    s.search_all_groups = all;
    s.older_page = older;
    s.resolve = [this](const std::string &e) { return addresses.count(e) ? addresses.at(e) : 0xFFFFFFFFu; };
    s.lookup_name = [this](uint32_t a, std::string *n) {
      if (!names.count(a)) return false;
      *n = names.at(a);
      return true;
    };
    s.own_pair = [this](uint32_t a) -> std::optional<std::pair<std::string, std::string>> {
      if (!pairs.count(a)) return std::nullopt;
      return pairs.at(a);
    };
    s.progress = [this](const std::string &t) { progress.push_back(t); };
    return s;
  }
};

std::vector<uint32_t> Addresses(const std::vector<DiscoveryServer> &servers) {
  std::vector<uint32_t> out;
  for (const auto &s : servers) out.push_back(s.address);
  return out;
}

TEST(DiscoveryServers, GroupsSearchNamesAndPairs) {
  Servers setup;
  setup.table.groups = {{"Lab", "alpha", "beta", "beta-again", "unknown"},
                        {"Discovered", "gamma"},
                        {"Other", "10.0.0.5", "gamma"}};
  setup.table.current_group = {"Lab"};
  struct Case {
    bool all, older;
    std::vector<uint32_t> asked;
  } cases[] = {
      {false, false, {2, 3}},     // the current group; beta once
      {true, false, {2, 3, 4}},   // not "Discovered"; 10.0.0.5 has no name
      {false, true, {2, 3, 4, 5}}, // the older page: every group, every address
  };
  for (const Case &c : cases) {
    const auto servers = CollectDiscoveryServers(setup.Sources(c.all, c.older));
    EXPECT_EQ(Addresses(servers), c.asked) << c.all << c.older;
    for (const auto &s : servers) {
      EXPECT_EQ(s.has_pair, s.address == 3) << s.address;
      if (s.has_pair) EXPECT_EQ(s.user, "beta-admin");
      else EXPECT_TRUE(s.user.empty() && s.password.empty());
    }
  }
  EXPECT_EQ(setup.progress.front(), "Checking group Lab...");
  // No current group by that name: the first group.
  setup.table.current_group = {"Gone"};
  EXPECT_EQ(Addresses(CollectDiscoveryServers(setup.Sources(false, false))), (std::vector<uint32_t>{2, 3}));
}

} // namespace
} // namespace san
