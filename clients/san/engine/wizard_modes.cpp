/*
 * Decides what a wizard mode shows and starts from: its pages, caption and session state, the
 * answers of the guided modes, the choices in the method dialog, and whether a configuration's
 * extents are in order. BeginModeChange resets the session for a newly chosen mode. For guided
 * modes LoadAssistDefaults fills the answers, ForceModeAnswers then overrides what the mode
 * dictates, and CollectAssistParams turns them into seven positional values that ToPlannerOptions
 * can unpack. Several functions test ranges of modes or index tables by mode, so the order of the
 * mode constants matters.
 */
#include "clients/san/engine/wizard_modes.h"

#include <algorithm>

#include "clients/san/engine/array_extent_map.h"

namespace san {
namespace {

using P = WizardPage;

// Firmware numbers where the manual pages change.
constexpr uint16_t kRandomLdPageFirmware = 2068;  // CLogDrvConfRnd from here
constexpr uint16_t kListLunPageFirmware = 1379;   // CListLunMapPage from here
constexpr uint16_t kSanMappingFirmware = 1635;    // CListLunMap from here
constexpr uint16_t kExpansionFirmware = 797;      // RAID expansion from here
constexpr uint16_t kDuplexPair = 0x0004;          // capability word: a duplex pair
constexpr uint16_t kFailedOver = 0x0008;          // capability word: failed over

// Each constant is the first firmware number of its page: 1378 still gets kLunMap, 1379 to 1634
// get kListLunMapPage, and 1635 onwards gets kListLunMap.
WizardPage LunPage(uint16_t firmware) {
  if (firmware < kListLunPageFirmware) return P::kLunMap;
  return firmware < kSanMappingFirmware ? P::kListLunMapPage : P::kListLunMap;
}

// ModeCaption uses a mode accepted here directly as an index into four action names, so this range
// has to stay 0 to 3.
bool IsManualMode(int mode) { return mode >= kWizardNew && mode <= kWizardExpand; }

} // namespace

// The names stand in the order of the WizardPage enumerators; a page inserted in the middle of the
// enumeration needs its name at the same place here.
const char *WizardPageClass(WizardPage page) {
  static constexpr std::array<const char *, kWizardPageCount> kNames = {
      "CWelcomePage",  "CFaultTol",       "CLogDrvPage", "COptimizePage",     "COptimize1Page",
      "CFinishPage",   "CDrvGroup",       "CLogDrvConf", "CLogDrvConfRnd",    "CLunMapPage",
      "CListLunMapPage", "CListLunMap",   "CZOVA2SelectPhys", "CZOVA2SelectRAIDAndSize", "CZOVA2SelectLD"};
  return kNames[size_t(page)];
}

// A mode outside the branches, such as kWizardNone, gets no pages. The range tests rely on the
// assisted, automatic and online expansion modes each having consecutive numbers.
ModePages PagesOfMode(int mode, uint16_t firmware) {
  ModePages m;
  if (IsManualMode(mode)) {
    const P logical = firmware >= kRandomLdPageFirmware ? P::kLogDrvConfRnd : P::kLogDrvConf;
    m.pages = {P::kDrvGroup, logical, LunPage(firmware)};
    // Adding drives starts directly at the logical drive page; the group page remains in the list
    // but is not the first one shown.
    m.first = mode == kWizardAdd ? logical : P::kDrvGroup;
  } else if (mode == kWizardOpenConfiguration || mode == kWizardCapacityExpansion) {
    m.pages = {P::kDrvGroup};
    m.first = P::kDrvGroup;
  } else if (mode >= kWizardAssistedNew && mode <= kWizardAssistedExpand) {
    m.pages = {P::kFaultTol, P::kOptimize, P::kLogDrv, P::kOptimize1, P::kFinish};
    m.first = P::kFaultTol;
  } else if (mode >= kWizardAutoNew && mode <= kWizardAutoExpand) {
    m.pages = {P::kFinish};
    m.first = P::kFinish;
  } else if (mode >= kWizardMigration && mode <= kWizardMoveArray) {
    m.pages = {P::kZovaSelectLd, P::kZovaSelectPhys};
    if (mode == kWizardMigration) m.pages.push_back(P::kZovaSelectRaidAndSize);
    m.first = P::kZovaSelectLd;
  } else if (mode == kWizardAddLogicalDrive) {
    // This mode uses kLogDrvConf whatever the firmware, unlike the manual modes above, which
    // change page at 2068.
    m.pages = {P::kDrvGroup, P::kLogDrvConf, LunPage(firmware)};
    m.first = P::kDrvGroup;
  }
  return m;
}

// file appears only in the Open Configuration caption. The guided names are indexed by the
// distance from the first mode of their family, so each family must keep the order new, add,
// expand.
std::string ModeCaption(int mode, const std::string &label, const std::string &file) {
  static constexpr std::array<const char *, 4> kActions = {"New Configuration", "Edit Configuration",
                                                           "Add Logical Drives", "Expand Array"};
  static constexpr std::array<const char *, 3> kGuidedActions = {"New Configuration", "Add Logical Drives",
                                                                 "Expand Array"};
  auto pair = [&](const char *method, const char *action) {
    return std::string(method) + "/" + action + " (" + label + ")";
  };
  auto online = [&](const char *kind) { return std::string("Online RAID Expansion  (") + label + ")   " + kind; };
  if (IsManualMode(mode)) return pair("Manual Configuration", kActions[size_t(mode)]);
  switch (mode) {
  case kWizardOpenConfiguration: return "Open Configuration (" + label + ") - " + file;
  case kWizardAssistedNew:
  case kWizardAssistedAdd:
  case kWizardAssistedExpand: return pair("Assisted Configuration", kGuidedActions[size_t(mode - kWizardAssistedNew)]);
  case kWizardAutoNew:
  case kWizardAutoAdd:
  case kWizardAutoExpand: return pair("Automatic Configuration", kGuidedActions[size_t(mode - kWizardAutoNew)]);
  case kWizardMigration: return online("RAID Migration");
  case kWizardClone: return online("Clone Logical Drives");
  case kWizardMoveArray: return online("Move Array");
  case kWizardAddLogicalDrive: return pair("Manual Configuration", "Add Logical Drive");
  case kWizardCapacityExpansion: return pair("Manual Configuration", "Expand Logical Drive");
  default: return {};
  }
}

void ResetExpandRequest(WizardState &wizard) {
  ExpandArrayInfo &e = wizard.expand;
  e.new_drive_raid = 0x85; // RAID 5 with the write-back bit
  e.initialise = 1;
  // The candidate arrays stay: they describe the controller as the window
  // read it last, and only that reload collects them again. Without them
  // no array could take a drive.
  e.new_drive_count = 0;
  e.create_new = 0;
}

void ForgetSessionEdits(WizardState &w) {
  w.DeletedLogicalDrives.clear();
  w.RemovedSpares.clear();
  w.WriteCacheChanged = 0;
}

// Returns false when the mode is already applied, so choosing it again keeps the edits of the
// session; the spare flag and the topology choice are reset even then. kWizardNone goes through
// the full reset each time.
bool BeginModeChange(WizardState &w, int mode, int controller_logical_drives) {
  w.SparesChanged = 0;
  w.SelectedTopology = kTopologyUnchanged;
  if (mode == w.AppliedWizardMode && mode != kWizardNone) return false;
  w.AppliedWizardMode = mode;
  // This and the logical drive count below are defaults for modes that keep the existing
  // configuration; the switch sets them to 0 where a mode starts without it, so it must come after
  // them.
  w.ArraysAtLoad = w.ExistingArraysForAdd;
  w.WriteBackChangeMask = 0;
  ForgetSessionEdits(w);
  w.ExistingLogicalDriveCount = controller_logical_drives;
  switch (mode) {
  case kWizardNew:
    w.LunMapSource = 8;
    w.ArraysAtLoad = 0;
    w.ExistingLogicalDriveCount = 0;
    break;
  case kWizardOpenConfiguration:
  case kWizardAssistedNew:
    w.ArraysAtLoad = 0;
    w.ExistingLogicalDriveCount = 0;
    break;
  case kWizardAutoNew: w.ExistingLogicalDriveCount = 0; break;
  case kWizardExpand:
  case kWizardMigration:
  case kWizardClone:
  case kWizardMoveArray:
  case kWizardAddLogicalDrive:
  case kWizardCapacityExpansion: ResetExpandRequest(w); break;
  default: break;
  }
  return true;
}

// The positions are a contract with CollectAssistParams, which fills the same seven places in the
// same order; a change to one needs the same change in the other.
AutoConfigOptions ToPlannerOptions(const AssistParams &p) {
  AutoConfigOptions o;
  o.fault_tolerance = uint32_t(p[0]);
  o.hot_spare = uint32_t(p[1]);
  o.logical_drive_count = uint32_t(p[2]);
  o.write_back = uint32_t(p[3]);
  o.raid = uint32_t(p[4]);
  o.further = uint32_t(p[5]);
  o.percentage = uint32_t(p[6]);
  return o;
}

// Has to run before ForceModeAnswers, which overwrites part of these answers. The caller's
// defaults are changed too: a logical drive count above the maximum is cut there.
void LoadAssistDefaults(AssistAnswers &a, WizardState &wizard, AssistParams &defaults, int unused,
                        int max_logical_drives, uint32_t unused_capacity, int stripe_index, int cache_line_index) {
  wizard.AssistStepMarks = {};
  if (defaults[2] > max_logical_drives) defaults[2] = max_logical_drives;
  a.unconfigured = unused;
  a.fault_tolerance = defaults[0] ? kAnswerFirst : kAnswerSecond;
  a.hot_spare = defaults[1] ? kAnswerFirst : kAnswerSecond;
  a.logical_drive_count = defaults[2];
  a.percent = defaults[6];
  a.available_mb = unused_capacity >> 11;
  // The product is taken in 64 bits because 50,000,000 MB times 100 no longer fits in 32. The
  // division rounds down: 25 percent of 1001 MB is 250.
  a.chosen_mb = uint32_t(uint64_t(a.available_mb) * uint32_t(a.percent) / 100);
  a.initialise = defaults[5] ? kAnswerFirst : kAnswerSecond;
  a.write_cache = defaults[3] ? kAnswerFirst : kAnswerSecond;
  a.stripe_index = stripe_index;
  a.cache_line_index = cache_line_index;
  // Only a default of 5 selects the first choice; other levels fall to the second, whose meaning
  // depends on fault tolerance (see CollectAssistParams).
  a.raid_choice = defaults[4] == 5 ? kAnswerFirst : kAnswerSecond;
}

namespace {

// Few unconfigured drives narrow the new configuration's answers.
void NarrowByDrives(AssistAnswers &a) {
  const int n = a.unconfigured;
  if (n < 3) a.hot_spare = kAnswerSecond;
  if (n == 2) {
    a.fault_tolerance = kAnswerFirst;
    a.raid_choice = kAnswerSecond;
  } else if (n == 1) {
    a.fault_tolerance = kAnswerSecond;
    a.raid_choice = kAnswerSecond;
  }
}

void AllCapacity(AssistAnswers &a, uint32_t available_mb) {
  a.percent = 100;
  a.available_mb = available_mb;
  a.chosen_mb = available_mb;
}

} // namespace

// Expects answers already filled by LoadAssistDefaults; kWizardAutoNew even takes its capacity
// from them. A mode that is neither assisted nor automatic returns early and keeps its answers and
// finish title.
void ForceModeAnswers(int mode, AssistAnswers &a, WizardState &wizard, const AssistModeInputs &in) {
  const bool automatic = mode >= kWizardAutoNew && mode <= kWizardAutoExpand;
  switch (mode) {
  case kWizardAssistedNew: NarrowByDrives(a); break;
  case kWizardAssistedAdd:
    a.hot_spare = kAnswerSecond;
    AllCapacity(a, in.add_capacity_mb);
    // Cuts the request to the room left on the controller: with a maximum of 8, 4 existing drives
    // and 6 requested, 4 remain.
    if (a.logical_drive_count + in.controller_logical_drives >= in.max_logical_drives)
      a.logical_drive_count = in.max_logical_drives - in.controller_logical_drives;
    break;
  case kWizardAssistedExpand:
    a.logical_drive_count = 1;
    AllCapacity(a, in.expand_free_size >> 11);
    break;
  case kWizardAutoNew:
    AllCapacity(a, a.available_mb);
    // Three or more drives allow RAID 5 with a hot spare; fewer take the narrowed answers, which
    // rule the spare out.
    if (a.unconfigured < 3) {
      NarrowByDrives(a);
    } else {
      a.fault_tolerance = kAnswerFirst;
      a.raid_choice = kAnswerFirst;
      a.hot_spare = kAnswerFirst;
    }
    break;
  case kWizardAutoAdd:
    AllCapacity(a, in.add_capacity_mb);
    a.raid_choice = kAnswerFirst;
    a.fault_tolerance = kAnswerFirst;
    a.hot_spare = kAnswerFirst;
    break;
  case kWizardAutoExpand:
    a.fault_tolerance = kAnswerFirst;
    a.raid_choice = kAnswerFirst;
    AllCapacity(a, in.expand_free_size >> 11);
    break;
  default: return;
  }
  if (automatic) {
    a.write_cache = kAnswerSecond;
    a.logical_drive_count = 1;
    wizard.AssistStepMarks.fill(1);
    a.finish_title = "2.Finish";
  } else {
    a.finish_title = "6.Finish";
  }
}

AssistParams CollectAssistParams(const AssistAnswers &a) {
  const bool tolerant = a.fault_tolerance == kAnswerFirst;
  const bool first = a.raid_choice == kAnswerFirst;
  // The second question means something different depending on the first: with fault tolerance its
  // answers are RAID 5 or 1, without it 0 or 7.
  const int raid = tolerant ? (first ? 5 : 1) : (first ? 0 : 7);
  return {tolerant ? 1 : 0,
          a.hot_spare == kAnswerFirst ? 1 : 0,
          a.logical_drive_count,
          a.write_cache == kAnswerFirst ? 1 : 0,
          raid,
          a.initialise == kAnswerFirst ? 1 : 0,
          a.percent};
}

// Modes without a plan kind of their own, the two guided expansions among them, give 0.
int AssistPlanKind(int mode) {
  switch (mode) {
  case kWizardAssistedNew: return kAutoAssistedNew;
  case kWizardAssistedAdd: return kAutoAssistedAdd;
  case kWizardAutoNew: return kAutoNew;
  case kWizardAutoAdd: return kAutoAdd;
  default: return 0;
  }
}

// Picks the array to expand, the free drives to add, and the space this yields. Candidates that
// some free drive is large enough to join are preferred, and among them the one with the fewest
// members. With no candidates the request is left at kNoArray with no drives and no free space.
void ChooseExpansionArray(ExpandArrayInfo &e, const std::vector<FreeDrive> &free_drives,
                          const std::vector<ArrayDriveUse> &drives_on_arrays) {
  e.chosen_array = kNoArray;
  e.new_drive_count = 0;
  e.free_size = 0;
  const int candidates = std::clamp(e.candidate_count, 0, kMaxArrays);
  if (candidates == 0) return;
  auto reached = [&](uint8_t array) {
    const uint32_t needed = e.member_size[array] >> 11;
    return std::any_of(free_drives.begin(), free_drives.end(), [&](const FreeDrive &d) { return d.size_mb >= needed; });
  };
  int from = 0;
  while (from < candidates && !reached(e.candidate_arrays[size_t(from)])) ++from;
  // When no free drive fits any candidate, the first candidate is still chosen; the loop below
  // then adds no drive and the member count stays as it is.
  if (from == candidates) from = 0;
  uint8_t chosen = e.candidate_arrays[size_t(from)];
  for (int c = from + 1; c < candidates; ++c) {
    const uint8_t a = e.candidate_arrays[size_t(c)];
    // The strict comparison lets the earlier candidate win a tie.
    if (reached(a) && e.member_count[a] < e.member_count[chosen]) chosen = a;
  }
  e.chosen_array = chosen;
  const uint32_t needed = e.member_size[chosen] >> 11;
  const int members = e.member_count[chosen];
  // The request carries 6 drives; a seventh would be promised but never added.
  for (const FreeDrive &d : free_drives) {
    if (members + e.new_drive_count >= kMaxSlots || e.new_drive_count >= kMaxExpansionDrives) break;
    // Drives are taken in the order given, skipping those smaller than a present member. Only the
    // first new_drive_count entries of new_slots belong to this request.
    if (d.size_mb >= needed) e.new_slots[size_t(e.new_drive_count++)] = d.slot;
  }
  e.drive_count_after = members + e.new_drive_count;
  const uint32_t after = uint32_t(e.drive_count_after);
  uint64_t used = 0;
  for (const ArrayDriveUse &u : drives_on_arrays) {
    if (u.array != chosen) continue;
    // Drops the write-back bit, so 0x85 counts as level 5.
    const uint8_t level = u.raid & 0x7F;
    // Parity takes a smaller share once the stripes cover more drives. With 3 members, 300 blocks
    // and 4 drives afterwards, 200 blocks are data and need 2 * 300 * 4 / 3 / 3 = 266. Multiplying
    // before dividing, in 64 bits, keeps the rounding loss small. Other levels are counted at
    // their present size.
    if ((level == 5 || level == 3) && u.members > 1 && after > 1)
      used += uint64_t(u.members - 1) * u.physical_blocks * after / uint32_t(u.members) / (after - 1);
    else
      used += u.physical_blocks;
  }
  const uint64_t whole = uint64_t(e.member_size[chosen]) * after;
  // A use above the whole size gives 0 instead of wrapping around, and a result too large for the
  // field is held at its maximum.
  e.free_size = whole > used ? uint32_t(std::min<uint64_t>(whole - used, UINT32_MAX)) : 0;
}

MethodLayout LayOutMethodDialog(const MethodInputs &in) {
  static constexpr std::array<const char *, 3> kCaptions = {"Automatic Configuration", "Assisted Configuration",
                                                            "Manual Configuration"};
  MethodLayout l;
  const bool manual = in.kind == kMethodManual;
  l.edit_shown = manual && (in.controller_logical_drives > 0 || in.hot_spares > 0);
  l.edit_enabled = l.edit_shown && in.all_logical_drives_online;
  l.caption = kCaptions[size_t(std::clamp(in.kind, 0, 2))];
  // The manual method counts hot spares as room because they can be turned back into unconfigured
  // drives; the guided methods need unused capacity. In either case adding also needs an existing
  // logical drive, a free place for another and all drives online.
  const bool room = manual ? (in.add_capacity_mb != 0 || in.hot_spares > 0) : in.add_capacity_mb != 0;
  l.add_enabled = room && in.controller_logical_drives > 0 && in.max_logical_drives > in.controller_logical_drives &&
                  in.all_logical_drives_online;
  l.expand_enabled = manual ? in.manual_expand_allowed : in.assisted_expand_allowed;
  return l;
}

// Same order of kinds as the captions in LayOutMethodDialog: automatic, assisted, manual. A kind
// out of range is clamped to the nearest one.
int NewConfigurationMode(int kind) {
  static constexpr std::array<int, 3> kModes = {kWizardAutoNew, kWizardAssistedNew, kWizardNew};
  return kModes[size_t(std::clamp(kind, 0, 2))];
}

int AddLogicalDriveMode(int kind) {
  static constexpr std::array<int, 3> kModes = {kWizardAutoAdd, kWizardAssistedAdd, kWizardAdd};
  return kModes[size_t(std::clamp(kind, 0, 2))];
}

// The refusals come first, so mode and ask_method are set only when expansion is possible. A
// capability word of 0x0004 is refused, while 0x000C, a pair that has failed over, passes. With no
// place for another logical drive only capacity expansion remains, so the user is not asked.
ManualExpandStep ManualExpandArray(uint16_t firmware_number, uint16_t capability_word, int controller_logical_drives,
                                   int max_logical_drives) {
  ManualExpandStep step;
  if (firmware_number < kExpansionFirmware) {
    step.refusal = "Controller firmware does not support RAID Expansion";
  } else if ((capability_word & kDuplexPair) && !(capability_word & kFailedOver)) {
    step.refusal = "RAID Expansion requires Duplex-failed over controller operation.\nUse Kill Partner to establish "
                   "proper operation.";
  } else if (controller_logical_drives >= max_logical_drives) {
    step.mode = kWizardCapacityExpansion;
  } else {
    step.ask_method = true;
  }
  return step;
}

int ExpansionMethodMode(int choice) {
  if (choice == 1) return kWizardAddLogicalDrive;
  if (choice == 2) return kWizardCapacityExpansion;
  return kWizardNone;
}

// Returns 0 for a good order, 1 for a jump in the drive numbers and 2 for free space before the
// end. A number may repeat or rise by one across extents and arrays: 0, 0, 1, 2 passes, while 0, 2
// gives 1. Arrays that cannot be read are skipped.
int CheckExtentOrder(const CArrayExtentMap &map) {
  uint32_t previous = 0;
  const uint32_t arrays = map.GetArrayCount();
  for (uint32_t a = 0; a < arrays; ++a) {
    ExtentArray array;
    if (!map.GetArray(a, array)) continue;
    for (uint32_t e = 0; e < array.extent_count; ++e) {
      const ArrayExtent &x = array.extents[e];
      // Free space is accepted only as the last extent of the last array, so meeting it settles
      // the result either way.
      if (x.kind == kExtentFree) return a + 1 == arrays && e + 1 == array.extent_count ? 0 : 2;
      if (x.number != previous && x.number != previous + 1) return 1;
      previous = x.number;
    }
  }
  return 0;
}

// Builds a temporary extent map from the model and the arrays and checks that; neither input is
// changed.
int CheckConfigOrder(const ConfigModel &model, const ArrayState &arrays, uint8_t targets) {
  CArrayExtentMap map;
  map.Init(false);
  map.BuildFromArrayState(model, arrays, targets, model.logical_drive_count, false);
  return CheckExtentOrder(map);
}

std::string WelcomeText(const std::string &name) {
  return "Welcome to " + name + "!\n\n" + name +
         " allows you to set up new configurations, add logical drives to existing configurations, and expand the "
         "capacity of existing arrays.  To get started with " +
         name + ", choose a configuration method below:";
}

} // namespace san
