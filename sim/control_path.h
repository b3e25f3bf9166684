// Where the simulated host's control socket lives when neither the daemon's
// environment (KIV_SIM_CONTROL) nor the scenario names it; the host and
// kivsimctl agree on it through this one place.
#pragma once

#include <string>

namespace sim {

// Socket file inside the per-user folder.
inline constexpr const char *kControlSocketName = "kivsim.sock";

// $XDG_RUNTIME_DIR/kivsim.sock when XDG_RUNTIME_DIR is set and not empty,
// else <tmp>/kivsim-<uid>/kivsim.sock, where tmp is $TMPDIR or /tmp and
// uid the effective user id. That folder is taken only when it is a real folder (no symbolic
// link) owned by that user with mode 0700; with create it is made so when
// missing. Throws ScenarioError naming the folder and what is wrong with
// it (another owner, other modes, not a folder, or the error of mkdir or
// lstat).
std::string defaultControlPath(bool create);

} // namespace sim
