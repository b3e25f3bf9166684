/*
 * Picks the host devices from the environment and, for a simulated host, ties its control service
 * to the process's forks and exit. One file-level pointer holds the simulation and is shared by
 * the fork handlers, the exit handler and the release call. The handlers use it untested because
 * they are registered only once it is set; the release call can run without a simulation, so it
 * tests first.
 */
#include "driver/backend.h"
#include "platform/host_devices.h"

#include "sim/json_reader.h"
#include "sim/simulation.h"

#include <cstdlib>
#include <pthread.h>
#include <syslog.h>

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
  // Read with plain getenv because environment() returns null for an empty value too, which would
  // hide the difference between unset and empty.
  const char *set = std::getenv("KIV_SIMULATION");
  if (!set) {
    host::setHostDevices(nullptr);
    return 0;
  }
  // Set but empty is a mistake, never a request for the real devices.
  const char *scenario = environment("KIV_SIMULATION");
  if (!scenario) {
    message = "kivdrvd: KIV_SIMULATION is empty: name a scenario file, or unset it to use the real devices";
    return 3;
  }
  // A repeated call keeps the first simulation and does not register the handlers twice.
  if (simulation) return 0;
  sim::SimulationOptions options;
  if (const char *state = environment("KIV_SIM_STATE")) options.statePath = state;
  if (const char *control = environment("KIV_SIM_CONTROL")) options.controlPath = control;
  options.report = [](const std::string &text) { syslog(LOG_ERR, "%s", text.c_str()); };
  try {
    simulation = new sim::Simulation(scenario, options);
  } catch (const sim::ScenarioError &e) {
    message = std::string("kivdrvd: simulated host: ") + e.what();
    return 3;
  } catch (const std::exception &e) {
    message = std::string("kivdrvd: simulated host: ") + scenario + ": " + e.what();
    return 3;
  }
  // Reached only after the constructor succeeded, so a failed scenario installs no host and
  // registers no handlers.
  host::setHostDevices(&simulation->host());
  pthread_atfork(nullptr, inParent, inChild);
  std::atexit(atExit);
  return 0;
}

void psReleaseHostBackend() {
  if (simulation) simulation->stopControl();
}
