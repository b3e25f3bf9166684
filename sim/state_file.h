// The simulated host's state file: what a power cycle keeps (device states,
// configuration, byte stores, event logs, failed pair members, the clock),
// tied to one scenario by its digest. The file is held under an exclusive
// lock ("<path>.lock") while the host runs and replaced atomically on every
// save.
#pragma once

#include "sim/clock.h"
#include "sim/model.h"

#include <string>

namespace sim {

inline constexpr int kStateFormat = 1;

class StateFile {
public:
  // Takes the lock. Throws ScenarioError when another host holds it.
  StateFile(std::string path, std::string scenarioDigest);
  ~StateFile();
  StateFile(const StateFile &) = delete;
  StateFile &operator=(const StateFile &) = delete;

  const std::string &path() const { return path_; }
  // Applies the file to the model when it exists. Throws ScenarioError (with
  // the JSON path) for an unreadable or bad file, another format or another
  // scenario; the model and the file are then left as they were.
  void load(Host &host, SimClock &clock);
  // Writes the state atomically; false (with errno) when it could not.
  bool save(const Host &host, const SimClock &clock);

private:
  std::string path_, digest_;
  int lockFd_ = -1;
};

} // namespace sim
