/*
 * Judges what a program did to a controller against what the user planned and what the program's
 * box said. Violations compares three states, m.read, m.before and m.after, and chooses its checks
 * by outcome.told; a box that reports success leads to CheckWritten, which goes through the
 * drives, spares and planned drives. Findings gather as sentences in one vector, and an empty
 * vector means no rule was broken. UnexplainedRefusals and RepeatedBox are separate checks, on a
 * journal and on two successive outcomes.
 */
#include "tests/support/write_invariant.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace kivtest::interference {

const char *Name(Told told) {
  switch (told) {
  case Told::kNothing: return "nothing told";
  case Told::kWritten: return "written";
  case Told::kNothingChanged: return "nothing was changed";
  case Told::kChangedByOther: return "changed since it was read";
  case Told::kMayHoldNothing: return "may hold nothing, copy saved";
  }
  return "?";
}

namespace {

std::string Hex(uint32_t v) {
  // The longest text, 0x and eight digits with the terminator, takes 11 bytes.
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", v);
  return text;
}

// A drive of after that is not in before as it was: the plan's new drives
// are found among these.
std::vector<const LogicalDrive *> NewDrives(const Holding &before, const Holding &after) {
  // The pointers lead into after.drives, so after must outlive the result.
  std::vector<const LogicalDrive *> out;
  for (const LogicalDrive &d : after.drives) {
    const LogicalDrive *was = before.Drive(d.number);
    // A number that was in use before still counts as new when its configuration differs.
    if (!was || !was->SameConfiguration(d)) out.push_back(&d);
  }
  return out;
}

// A negative raid accepts any level and an empty member list any disks. Bit 7 of the level is
// ignored on both sides, so 0x85 matches 0x05. Members are compared as sorted copies, so their
// order does not matter.
bool Matches(const PlannedDrive &p, const LogicalDrive &d) {
  if (p.raid >= 0 && (p.raid & 0x7F) != (d.raid & 0x7F)) return false;
  if (p.members.empty()) return true;
  std::vector<Address> a = p.members, b = d.members;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

void CheckWritten(const Moment &m, const Plan &plan, std::vector<std::string> &out) {
  if (m.after.SameConfiguration(m.before) && !plan.Empty() && !plan.may_leave_as_is)
    out.push_back("a success box with nothing written");
  // Every drive stays as it was unless the user deleted or changed it; a
  // drive the program never read (another writer's) always stays.
  for (const LogicalDrive &d : m.before.drives) {
    const LogicalDrive *seen = m.read.Drive(d.number);
    // True only if the program read this drive exactly as it stood just before the write. If the
    // plan deletes LD2 but another writer altered LD2 after the read, this is false and the loss
    // of LD2 is still reported.
    const bool user_saw = seen && seen->SameConfiguration(d);
    if (user_saw && (plan.clears || plan.deleted.count(d.number))) continue;
    const LogicalDrive *now = m.after.Drive(d.number);
    if (!now) {
      // Being listed in plan.changed does not excuse a loss: a changed drive must still exist
      // under its number.
      out.push_back("LD" + std::to_string(d.number) + " lost, which the user did not delete" +
                    (user_saw ? "" : " (made after the program read the controller)"));
    } else if (!(user_saw && plan.changed.count(d.number)) && !now->SameConfiguration(d)) {
      out.push_back("LD" + std::to_string(d.number) + " changed, which the user did not change");
    }
  }
  // A hot spare becomes a member only when the user chose it (or cleared
  // the configuration it belonged to).
  for (const Address &a : m.before.spares) {
    const LogicalDrive *in = m.after.DriveWithMember(a);
    if (!in || plan.chosen_spares.count(a)) continue;
    // Clearing excuses only the spares the program had read; one that another writer added later
    // is still reported.
    if (plan.clears && m.read.IsSpare(a)) continue;
    out.push_back("hot spare " + AddressText(a) + " taken into LD" + std::to_string(in->number) +
                  ", which the user did not choose");
  }
  // A grown drive lies on the disks its array showed, and on no other.
  for (const auto &[number, disks] : plan.grown_within) {
    const LogicalDrive *now = m.after.Drive(number);
    if (!now) continue;
    for (const Address &a : now->members)
      if (std::find(disks.begin(), disks.end(), a) == disks.end())
        out.push_back("LD" + std::to_string(number) + " grown onto " + AddressText(a) +
                      ", which its array did not show when the user confirmed");
  }
  // Each planned drive is there: among every drive after a new
  // configuration (it may write a drive as it was), else among the drives
  // that changed.
  std::vector<const LogicalDrive *> fresh = NewDrives(plan.clears ? Holding{} : m.before, m.after);
  for (const PlannedDrive &p : plan.added) {
    auto found = std::find_if(fresh.begin(), fresh.end(), [&](const LogicalDrive *d) { return Matches(p, *d); });
    if (found == fresh.end()) {
      std::string members;
      for (const Address &a : p.members) members += " " + AddressText(a);
      out.push_back("the planned drive (raid " + std::to_string(p.raid) + "," + members + ") is not written");
    } else {
      // A written drive can answer for one planned drive only, so two identical plans need two
      // drives.
      fresh.erase(found);
    }
  }
}

} // namespace

// Keeps an entry that carries a why, whatever its status, and a write with a non-zero status that
// was not injected. With injected {5}, a write refused with 5 is dropped and one refused with 6 is
// kept; a read with 6 and no why is dropped.
std::vector<JournalEntry> UnexplainedRefusals(const std::vector<JournalEntry> &journal,
                                              const std::function<bool(const JournalEntry &)> &is_write,
                                              const std::set<uint16_t> &injected) {
  std::vector<JournalEntry> out;
  for (const JournalEntry &e : journal) {
    const uint16_t status = e.ControllerStatus();
    if (!e.why.empty() || (status != 0 && is_write(e) && !injected.count(status))) out.push_back(e);
  }
  return out;
}

// Refusals and a missing answer are reported whatever the box said; the switch then holds the
// box's claim against the real change.
std::vector<std::string> Violations(const Moment &m, const Plan &plan, const Outcome &outcome) {
  std::vector<std::string> out;
  if (outcome.hung) out.push_back("the program did not answer");
  for (const JournalEntry &e : outcome.refused)
    out.push_back("the controller refused a command (" + Hex(e.ControllerStatus()) +
                  (e.SubOpcode() >= 0 ? ", sub-opcode " + std::to_string(e.SubOpcode()) : "") +
                  (e.why.empty() ? "" : ": " + e.why) + ")");
  // Serves as both flag and text: empty means the configuration is the same, and the leading
  // newline keeps it non-empty otherwise.
  const std::string changed = m.after.SameConfiguration(m.before) ? "" : "\n" + Difference(m.before, m.after);
  switch (outcome.told) {
  case Told::kNothing:
    if (!changed.empty()) out.push_back("nothing was told, yet the controller changed:" + changed);
    break;
  case Told::kNothingChanged:
    if (!changed.empty()) out.push_back("\"nothing was changed\" was told, yet the controller changed:" + changed);
    // A saved copy is optional here, but one that is named must exist.
    if (!outcome.saved_copy.empty() && !std::filesystem::exists(outcome.saved_copy))
      out.push_back("the copy named, " + outcome.saved_copy + ", does not exist");
    break;
  case Told::kChangedByOther:
    if (!changed.empty()) out.push_back("a change by another writer was told, yet the program wrote:" + changed);
    if (outcome.wizard_open) out.push_back("the wizard stays open over a controller that changed since it was read");
    // The claim needs a real change between the program's read and the moment before its write.
    if (m.read.SameConfiguration(m.before))
      out.push_back("a change by another writer was told, yet nothing changed since the program read it");
    break;
  case Told::kWritten:
    CheckWritten(m, plan, out);
    break;
  case Told::kMayHoldNothing:
    // This box admits a possible loss, so m.after is not judged; what it must offer is a copy that
    // exists.
    if (outcome.saved_copy.empty() || !std::filesystem::exists(outcome.saved_copy))
      out.push_back("the box names no saved copy that exists (\"" + outcome.saved_copy + "\")");
    break;
  }
  // Added only to existing findings, so that a clean run still returns an empty vector.
  if (!out.empty()) out.push_back("the box: \"" + outcome.box + "\" (" + Name(outcome.told) + ")");
  return out;
}

// Returns an empty string when there is nothing to report. Boxes that report a write or tell
// nothing may repeat, and so may any box once something happened between the two.
std::string RepeatedBox(const Outcome &last, const Outcome &now, bool anything_between) {
  if (anything_between || now.box.empty() || now.told == Told::kWritten || now.told == Told::kNothing) return "";
  if (now.box != last.box) return "";
  return "the box \"" + now.box + "\" comes back at the next Apply with nothing between";
}

} // namespace kivtest::interference
