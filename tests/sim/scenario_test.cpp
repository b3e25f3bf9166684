// Scenario files: the shipped default loads, and bad input is refused with
// the JSON path of the fault.
#include "sim/scenario.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include "tests/support/process.h"

namespace {

// Feeds scenario texts and files to the simulator's loader and checks what comes back: a host with
// the expected controllers, or a ScenarioError whose message names the fault. refusal turns the
// outcome of a parse into a string, so that the table of bad inputs can be checked by one
// substring search. The JSON depth limit is tested on parseJson directly, below the scenario
// layer. Faults that lie in the file rather than in its text, such as its size or type, go through
// loadScenario and a temporary folder.
std::string refusal(const std::string &text) {
  try {
    sim::parseScenario(text, "s.json");
  } catch (const sim::ScenarioError &e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(Scenario, TheDefaultScenarioLoads) {
  auto loaded = sim::loadScenario(kivtest::source_dir() + "/etc/scenarios/default.json");
  // The host belongs to loaded, so this reference and the controller pointers taken from it hold
  // only while loaded lives.
  sim::Host &h = *loaded.host;
  ASSERT_EQ(h.controllers.size(), 3u);
  EXPECT_EQ(h.internalControllers().size(), 1u);
  sim::Controller *a = h.controller("san0a");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->unit->isPair());
  // The comparison is of pointers: both controllers of the pair must share one unit object, not
  // hold two units that look alike.
  EXPECT_EQ(a->unit, h.controller("san0b")->unit);
  EXPECT_EQ(a->paths.size(), 2u);
  EXPECT_EQ(a->fwMajor, 7);
  EXPECT_EQ(h.controller("pci0")->unit->config.drives.size(), 2u);
  EXPECT_EQ(h.disks.size(), 1u);
  EXPECT_EQ(loaded.digest.size(), 16u);
}

TEST(Scenario, BadInputNamesThePath) {
  // The closing brace is left off on purpose. Each case that uses this text adds its faulty keys
  // after it and then closes the object itself.
  const std::string internal = R"({"id": "a", "interface": "internal")";
  // The message is a fragment to be found anywhere in the error text, which is why many cases
  // start at the JSON path and leave out the file name.
  struct Case {
    std::string text, message;
  } cases[] = {
      {"{", "s.json: not valid JSON"},
      {R"({"controllers": [], "colour": 1})", "s.json: /colour: unknown key"},
      {R"({"controllers": [], "time_scale": "fast"})", "s.json: /time_scale: must be a number"},
      {R"({})", "s.json: /: \"controllers\" is missing"},
      {R"({"controllers": [)" + internal + R"(, "channels": 17}]})", "/controllers/0/channels: out of range (1-16)"},
      {R"({"controllers": [)" + internal + R"(, "targets": 129}]})", "/controllers/0/targets: out of range (1-128)"},
      {R"({"controllers": [)" + internal + R"(, "devices": [{"channel": 2}]}]})",
       "/controllers/0/devices/0/channel: out of range (0-1)"},
      {R"({"controllers": [)" + internal + R"(, "devices": [{"target": 1}, {"target": 1}]}]})",
       "/controllers/0/devices/1: a second device at this address"},
      {R"({"controllers": [)" + internal + R"(}, )" + internal + R"(}]})", "/controllers/1/id: a second controller"},
      {R"({"controllers": [{"id": "x", "interface": "external", "paths": [{"sg": "sg0"}, {"sg": "sg0"}]}]})",
       "/controllers/0/paths/1/sg: a second device with this name"},
      {R"({"controllers": [)" + internal + R"(, "configuration": {"logical_drives": [{"members": [[0, 3]]}]}}]})",
       "/controllers/0/configuration/logical_drives/0/members/0: no disk at this address"},
      {R"({"controllers": [)" + internal + R"(, "devices": [{"target": 0}, {"target": 1, "blocks": 0}],
          "configuration": {"logical_drives": [{"raid": 1, "members": [[0, 0], [0, 1]]}]}}]})",
       "/controllers/0/configuration/logical_drives/0/members/1: a disk of 0 blocks cannot be a member"},
      {R"({"controllers": [)" + internal + R"(, "devices": [{"target": 0}],
          "configuration": {"logical_drives": [{"number": 32, "members": [[0, 0]]}]}}]})",
       "/controllers/0/configuration/logical_drives/0/number: out of range (0-31)"},
      {R"({"controllers": [)" + internal + R"(, "devices": [{"target": 0}],
          "configuration": {"logical_drives": [{"members": [[0, 0]]}], "hot_spares": [[0, 0]]}}]})",
       "/controllers/0/configuration/hot_spares/0: a hot spare that is a member of logical drive 0"},
      {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
       "s.json: nested deeper than 64 levels"},
      {R"({"pairs": [{"id": "p", "node_names": ["0000000000000001", "0000000000000002"]}],
          "controllers": [{"id": "x", "interface": "external", "pair": "p", "slot": 0, "paths": [{"sg": "sg0"}]},
                          {"id": "y", "interface": "external", "pair": "p", "slot": 0, "paths": [{"sg": "sg1"}]}]})",
       "pair \"p\" must have one controller in slot 0 and one in slot 1"},
      {R"({"controllers": [)" + internal + R"(, "info": {"1024": 1}}]})", "/controllers/0/info/1024: not an offset below 1024"},
      {R"({"controllers": [)" + internal + R"(, "devices": [{"width_bits": 12}]}]})",
       "/controllers/0/devices/0/width_bits: must be 8, 16 or 32"},
      {R"({"controllers": [)" + internal + R"(, "devices": [{"speed_mhz": 400}]}]})",
       "/controllers/0/devices/0/speed_mhz: out of range (0-320)"},
      {R"({"controllers": [)" + internal + R"(, "devices": [{"target": 0}],
          "configuration": {"logical_drives": [{"members": [[0, 0]], "stripe_kb": 48}]}}]})",
       "/controllers/0/configuration/logical_drives/0/stripe_kb: must be 8, 16, 32, 64, 128, 256, 512 or 1024"},
      {R"({"controllers": [)" + internal + R"(, "devices": [{"target": 0}, {"target": 1}, {"target": 2}],
          "configuration": {"logical_drives": [{"raid": 1, "members": [[0, 0], [0, 1], [0, 2]], "spans": 2}]}}]})",
       "/controllers/0/configuration/logical_drives/0/spans: must divide the members into equal spans of the RAID level"},
  };
  for (const auto &c : cases) {
    // A text that is wrongly accepted yields "(accepted)", which contains none of the messages, so
    // the case fails and prints that word.
    std::string got = refusal(c.text);
    EXPECT_NE(got.find(c.message), std::string::npos) << got;
  }
}

TEST(Json, NestingPastTheLimitIsRefusedBeforeAnythingIsBuilt) {
  // Builds text with the given number of open brackets around inner, or around the number 1 if
  // inner is empty. Even levels are arrays and odd ones objects, so both kinds count towards the
  // limit: a depth of 3 gives [{"k":[1]}].
  auto nested = [](size_t depth, const std::string &inner = "") {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += i % 2 ? "{\"k\":" : "[";
    text += inner.empty() ? "1" : inner;
    // Closes from the innermost level outwards. The test comes before the decrement, so i runs
    // from depth - 1 down to 0 without the unsigned counter wrapping inside the body.
    for (size_t i = depth; i-- > 0;) text += i % 2 ? "}" : "]";
    return text;
  };
  EXPECT_NO_THROW(sim::parseJson(nested(64)));
  // The limit is inclusive: 64 levels pass and the 65th is refused.
  EXPECT_THROW(sim::parseJson(nested(65)), sim::ScenarioError);
  // Brackets inside strings, escaped quotes among them, are text.
  EXPECT_NO_THROW(sim::parseJson(nested(10, "\"" + std::string(100, '[') + "\\\"[[\"")));
  try {
    // A parser that recursed once per level could run out of stack here, so the refusal has to
    // come from a check of depth.
    sim::parseJson(nested(100000));
    ADD_FAILURE() << "accepted";
  } catch (const sim::ScenarioError &e) {
    // The match is exact: parseJson is given no file name, so its message lacks the "s.json: "
    // that parseScenario's message carries in the table above.
    EXPECT_STREQ(e.what(), "nested deeper than 64 levels");
  }
}

TEST(Scenario, FilesThatCannotBeUsed) {
  kivtest::TempDir dir("kiv-scenario-");
  std::string folder = dir.path(), big = dir.file("big.json");
  // Well-formed JSON padded with blanks to 19 bytes over 16 MiB (18 before the padding, 1 after),
  // so size is the ground for refusal and not syntax.
  ASSERT_TRUE(kivtest::write_file(big, "{\"controllers\": []" + std::string(16u << 20, ' ') + "}"));
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here. A loader
  // that opened it that way would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(dir.file("fifo.json").c_str(), 0600), 0);
  // The first entry spells out std::pair and so fixes the element type as a string and a C string;
  // the braced entries after it are converted to that type.
  for (auto [path, message] : {std::pair{folder + "/missing.json", "cannot be read"}, {big, "larger than 16 MiB"},
                               {folder, "is not a regular file"}, {dir.file("fifo.json"), "is not a regular file"}}) {
    try {
      sim::loadScenario(path);
      ADD_FAILURE() << path;
    } catch (const sim::ScenarioError &e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

} // namespace
