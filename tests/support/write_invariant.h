// The promise a client's configuration write keeps whatever happens around
// it: after every Apply, Open and Clear the controller holds exactly what
// the program's last box says it holds. The confirmed plan when it says
// "written"; what it held before, byte for byte, when it says nothing was
// changed (and the copy it names exists); what another writer made when it
// says the controller changed since it was read (and the wizard is
// closed). Never a logical drive lost that the user did not delete, a hot
// spare taken unless the user chose it, a success with nothing written, a
// box that comes back at every later Apply, a configuration command the
// controller refused for its own reasons, or a hang.
//
// A client's test tells what the user confirmed (Plan) and what the
// program said (Outcome); Violations compares them with the holdings read
// around the step and returns what broke the promise.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/controller_holding.h"

namespace kivtest::interference {

// What the program's last box said, as the client's test reads its text.
enum class Told {
  kNothing,        // no box: nothing was sent (a declined question, a step with nothing to do)
  kWritten,        // the confirmed plan is written
  kNothingChanged, // refused: the controller holds what it held (a saved copy may be named)
  kChangedByOther, // the controller changed since the program read it; it is read again
  kMayHoldNothing, // the write and the write-back failed: the named copy holds what it held
};
const char *Name(Told told);

struct Outcome {
  Told told = Told::kNothing;
  std::string box;        // the box's text
  std::string saved_copy; // the file the box names, or ""
  bool wizard_open = false;
  bool hung = false;      // the step did not end within its time
  // Configuration commands the controller refused on its own (no
  // injection explains them: see UnexplainedRefusals).
  std::vector<JournalEntry> refused;
};

// A logical drive the plan adds: its RAID code (-1 any) and members (empty: any).
struct PlannedDrive {
  int raid = -1;
  std::vector<Address> members;
};

// What the user confirmed.
struct Plan {
  bool clears = false;            // New Configuration: what the program read goes
  std::set<int> deleted;          // existing logical drives the user deleted
  std::set<int> changed;          // existing logical drives the plan changes (level, size, members)
  std::set<Address> chosen_spares; // hot spares the user put into arrays
  std::vector<PlannedDrive> added;
  bool changes_spares = false;    // hot spares made or removed
  // Existing drives the plan grows (an expansion), each with the disks of
  // its array as the program showed them when the user confirmed: a
  // written plan puts such a drive on none but these.
  std::map<int, std::vector<Address>> grown_within;
  // The plan may leave the controller as it was: a new configuration, or a
  // file, of what it holds already.
  bool may_leave_as_is = false;
  // True when the plan changes nothing at all.
  bool Empty() const { return !clears && deleted.empty() && changed.empty() && added.empty() && !changes_spares; }
};

// One controller around one step.
struct Moment {
  Holding read;   // what the program read when the user began (the wizard opened, the file was chosen)
  Holding before; // just before the step
  Holding after;  // after it
};

// The journal's refusals no injection explains: the entries the
// controller refused with a reason of its own, and the configuration
// commands (those is_write names) refused with a controller status the walk
// did not inject. The simulated controllers give a reason for some
// refusals only; a status the walk never injects is the controller's own.
std::vector<JournalEntry> UnexplainedRefusals(const std::vector<JournalEntry> &journal,
                                              const std::function<bool(const JournalEntry &)> &is_write,
                                              const std::set<uint16_t> &injected);

// What broke the promise, one sentence each (empty: kept).
std::vector<std::string> Violations(const Moment &m, const Plan &plan, const Outcome &outcome);

// The same box as the last Apply's, with nothing happening between the
// two (no interference, no edit): the box comes back at every Apply. A
// sentence saying so, or "".
std::string RepeatedBox(const Outcome &last, const Outcome &now, bool anything_between);

} // namespace kivtest::interference
