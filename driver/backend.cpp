#include "driver/backend.h"
#include "platform/host_devices.h"

#include "sim/json_reader.h"
#include "sim/simulation.h"

#include <cstdlib>
#include <pthread.h>

namespace {

// Kept for the whole run: daemon threads use it until the process ends.
sim::Simulation *simulation = nullptr;

void inParent() { simulation->afterForkInParent(); }
void inChild() { simulation->afterForkInChild(); }
void atExit() { simulation->stopControl(); }

const char *environment(const char *name) {
  const char *v = std::getenv(name);
  return v && *v ? v : nullptr;
}

} // namespace

int psChooseHostBackend(std::string &message) {
  const char *scenario = environment("KIV_SIMULATION");
  if (!scenario) {
    host::setHostDevices(nullptr);
    return 0;
  }
  if (simulation) return 0;
  sim::SimulationOptions options;
  if (const char *state = environment("KIV_SIM_STATE")) options.statePath = state;
  if (const char *control = environment("KIV_SIM_CONTROL")) options.controlPath = control;
  try {
    simulation = new sim::Simulation(scenario, options);
  } catch (const sim::ScenarioError &e) {
    message = std::string("kivdrvd: simulated host: ") + e.what();
    return 3;
  } catch (const std::exception &e) {
    message = std::string("kivdrvd: simulated host: ") + scenario + ": " + e.what();
    return 3;
  }
  host::setHostDevices(&simulation->host());
  pthread_atfork(nullptr, inParent, inChild);
  std::atexit(atExit);
  return 0;
}
