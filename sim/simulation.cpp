/*
 * Builds a simulated host from a scenario and ties a state file and a control socket to its
 * lifetime. The constructor settles both paths, restores saved state into the host and only then
 * listens on the socket. Serving is a separate step: startControl within one process, or the two
 * afterFork calls on either side of a fork.
 */
#include "sim/simulation.h"
#include "sim/control_path.h"
#include "sim/scenario.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace sim {

namespace {
// The daemon changes its folder to "/" after the fork: every path it keeps
// must be absolute by then.
std::string absolute(const std::string &path) {
  // An empty path stays empty, since the constructor takes that to mean no state file or no
  // socket.
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd)) throw ScenarioError(path + ": the current folder is unknown");
  return std::string(cwd) + "/" + path;
}
} // namespace

Simulation::Simulation(const std::string &scenarioPath, const SimulationOptions &options)
    : report_(options.report ? options.report
                             : [](const std::string &text) { std::fprintf(stderr, "%s\n", text.c_str()); }) {
  LoadedScenario loaded = loadScenario(scenarioPath);
  // Both scenario paths must be read before loaded.host is moved into the SimHost.
  statePath_ = !options.statePath.empty() ? options.statePath : loaded.host->statePath;
  controlPath_ = options.controlPath;
  if (controlPath_.empty()) controlPath_ = loaded.host->controlPath;
  if (controlPath_.empty()) controlPath_ = defaultControlPath(true);
  statePath_ = absolute(statePath_);
  controlPath_ = absolute(controlPath_);
  host_ = std::make_unique<SimHost>(std::move(loaded.host));
  if (!statePath_.empty()) {
    state_ = std::make_unique<StateFile>(statePath_, loaded.digest);
    state_->load(host_->modelUnlocked(), host_->clockUnlocked());
    host_->setPersist([this] {
      if (!state_->save(host_->modelUnlocked(), host_->clockUnlocked()))
        report_("kivsim: cannot write " + statePath_ + ": " + std::strerror(errno));
    });
  }
  if (!controlPath_.empty()) {
    control_ = std::make_unique<ControlServer>(*host_, controlPath_);
    control_->listen();
  }
}

Simulation::~Simulation() { stopControl(); }

void Simulation::startControl() {
  if (control_) control_->start();
}

void Simulation::afterForkInParent() {
  if (control_) control_->setOwner(0);
}

void Simulation::afterForkInChild() {
  if (!control_) return;
  control_->setOwner(::getpid());
  // Threads do not survive a fork, so the serving thread has to be started in the child itself.
  control_->start();
}

void Simulation::stopControl() {
  if (control_) control_->stop();
}

} // namespace sim
