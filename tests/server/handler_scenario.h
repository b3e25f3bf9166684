// The simulated host of kivserv's handler tests: an internal controller and
// an external pair, time frozen (only steps move it), with logical drives
// 0 to 5 on the internal one (drive 2 mirrored with a hot spare beside it,
// so a failed member starts a rebuild that stays running).
#pragma once

#include <nlohmann/json.hpp>

namespace kivserv::test {

nlohmann::json handler_scenario();

// Controller ids of the scenario, for the control socket.
inline constexpr const char *kInternalId = "pci0";
inline constexpr const char *kExternalId = "san0a";

} // namespace kivserv::test
