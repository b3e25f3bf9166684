// Loading a scenario file (JSON) into the simulated host's model. Every
// problem ends the load with a ScenarioError naming the JSON path.
#pragma once

#include "sim/json_reader.h"
#include "sim/model.h"

#include <memory>
#include <string>
#include <string_view>

namespace sim {

struct LoadedScenario {
  std::unique_ptr<Host> host;
  std::string digest;  // identifies the scenario's text, for the state file
};

// Reads and checks path (a regular file of at most 16 MiB). Relative "state" and "control"
// paths are taken from the scenario's folder.
LoadedScenario loadScenario(const std::string &path);
// Checks and builds a scenario from its text; name prefixes the messages.
LoadedScenario parseScenario(std::string_view text, const std::string &name, const std::string &folder = ".");

// FNV-1a 64-bit digest of a text, as 16 hexadecimal digits.
std::string textDigest(std::string_view text);

} // namespace sim
