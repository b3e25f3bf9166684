// One simulated host as a program runs it: the scenario's model behind the
// seam, its state file and its control socket.
#pragma once

#include "sim/control.h"
#include "sim/sim_host.h"
#include "sim/state_file.h"

#include <functional>
#include <memory>
#include <string>

namespace sim {

struct SimulationOptions {
  std::string statePath;    // "" : the scenario's "state" (none: memory only)
  std::string controlPath;  // "" : the scenario's "control", else defaultControlPath (control_path.h)
  // Where trouble of a running host goes (a state file it cannot write);
  // empty: standard error.
  std::function<void(const std::string &)> report = nullptr;
};

class Simulation {
public:
  // Loads the scenario, takes and reads the state file and binds the control
  // socket. Throws ScenarioError (with the JSON path where one applies);
  // nothing is written then.
  Simulation(const std::string &scenarioPath, const SimulationOptions &options = {});
  ~Simulation();

  SimHost &host() { return *host_; }
  const std::string &controlPath() const { return controlPath_; }
  const std::string &statePath() const { return statePath_; }

  // Serves the control socket on a thread of this process.
  void startControl();
  // Around a fork: the child owns the socket and serves it, the parent
  // leaves it alone.
  void afterForkInParent();
  void afterForkInChild();
  // Stops serving and removes the socket (when this process owns it).
  void stopControl();

private:
  std::unique_ptr<SimHost> host_;
  std::unique_ptr<StateFile> state_;
  std::unique_ptr<ControlServer> control_;
  std::string statePath_, controlPath_;
  std::function<void(const std::string &)> report_;
};

} // namespace sim
