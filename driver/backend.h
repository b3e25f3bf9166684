// The choice of the host-devices backend, made once by the daemon's
// start-up before it forks.
#pragma once

#include <string>

// KIV_SIMULATION non-empty: loads that scenario and installs the simulated
// host (state file from KIV_SIM_STATE or the scenario's "state", control
// socket from KIV_SIM_CONTROL, the scenario's "control" or
// $XDG_RUNTIME_DIR/kivsim.sock); the child of the daemon's fork serves the
// control socket. Otherwise the real devices stay installed.
// 0 on success; 3 with message set when the simulated host cannot be set up
// (start-up then ends with that message and exit status 3: it never falls
// back to the real devices).
int psChooseHostBackend(std::string &message);
