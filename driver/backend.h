// The choice of the host-devices backend, made once by the daemon's
// start-up before it forks.
#pragma once

#include <string>

// KIV_SIMULATION set: loads that scenario and installs the simulated host
// (state file from KIV_SIM_STATE or the scenario's "state", control socket
// from KIV_SIM_CONTROL, the scenario's "control" or the per-user default of
// sim/control_path.h); the child of the daemon's fork serves the control
// socket, and a state file it cannot write is reported to the system log.
// KIV_SIMULATION unset: the real devices stay installed.
// 0 on success; 3 with message set when the simulated host cannot be set up
// or KIV_SIMULATION is set but empty (start-up then ends with that message
// and exit status 3: it never falls back to the real devices).
int psChooseHostBackend(std::string &message);

// Stops serving the simulated host's control socket and removes it (when
// this process made it); nothing for the real devices. The daemon's stop
// path calls it before the process ends.
void psReleaseHostBackend();
