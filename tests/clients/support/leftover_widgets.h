// The end-of-run check of every client test program: widgets nobody deleted.
//
// LeakSanitizer cannot be trusted to see a leaked widget: Qt keeps stale
// copies of the receivers of delivered events (the thread's posted-event
// list keeps its capacity), and its conservative scan takes those for
// references. Every widget is in QApplication::allWidgets() while the
// application lives, so a window left undeleted at the end of a run is found
// here without fail, in both builds.
#pragma once

#include <string>
#include <vector>

namespace clienttest {

// Deletes what deleteLater() or a delete-on-close left queued (the
// application's end would drop those events and leak the widgets), then
// describes every parentless widget still alive: its class, object name and
// window title. Empty when none is left.
std::vector<std::string> LeftoverWidgets();

} // namespace clienttest
