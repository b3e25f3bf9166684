// The one-time operating-system initialisation and close-down of the daemon.
#pragma once

namespace kiv {

// Formats the version and date texts into the global area, sets
// tka_TimerInterval to 7, sets up the listening socket (kiv_initsocket,
// which ends the process when it cannot), logs "> kiv_osinit()" and marks
// the daemon initialised. Returns 0.
int kiv_osinit();

// Clears the initialised mark and empties the three memory pools. Returns 0.
int kiv_oscleanup();

// The two further hooks of the OS layer: nothing to do here; return 0.
int kiv_osopen();
int kiv_osclose();

bool kiv_initialised();

// When the debug log is open: logs "calling KelTraceRedirectStart()",
// routes the storage trace into the log's stream and enables every trace
// class except 0x10.
void init_KEL_debug();

} // namespace kiv
