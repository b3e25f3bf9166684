#include "clients/host/engine/wizard_commit.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/config_transport.h"
#include "clients/host/engine/edit_releases.h"
#include "clients/host/engine/wizard_modes.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/host/link/held_groups.h"
#include "clients/host/link/server_connection.h"

namespace host {
namespace {

void Run(const std::function<void()> &hook) {
  if (hook) hook();
}

int Ask(const CommitSurroundings &s, const char *caption, const char *text) {
  if (!s.app->m_Interaction) return plat::IDNO;
  plat::BoxRequest box;
  box.caption = caption;
  box.text = text;
  box.buttons = plat::BoxButtons::YesNo;
  box.icon = plat::BoxIcon::Warning;
  box.default_button = 1;
  return s.app->m_Interaction->ShowBox(box);
}

void Tell(const CommitSurroundings &s, const std::string &text, plat::BoxIcon icon = plat::BoxIcon::Error) {
  if (!s.app->m_Interaction) return;
  plat::BoxRequest box;
  box.text = text;
  box.icon = icon;
  s.app->m_Interaction->ShowBox(box);
}

// What the controller holds now, read again (unknown when the read fails).
common::HeldConfiguration ReadWhatIsHeld(const CommitSurroundings &s) {
  common::HeldConfiguration held;
  CServerConnection &link = *s.connection;
  if (link.ReadConfiguration(s.app->m_CurrentController.load()) != 0) return held;
  held.known = true;
  held.logical_drives = int(link.m_LogicalDriveCount);
  held.hot_spares = int(link.m_HotSpareCount);
  return held;
}

// The groups the commit writes, in order.
std::vector<CControllerConfig *> ChangedGroups(CConfigEditor &editor) {
  std::vector<CControllerConfig *> changed;
  for (const auto &g : editor.groups)
    if (g->edit_state != kGroupAsRead) changed.push_back(g.get());
  return changed;
}

// A planned write-back logical drive: on firmware newer than 6.09 any new
// or changed entry of any group; else the entries of the first group the
// wizard adds.
bool WriteBackPlanned(const CommitSurroundings &s, CConfigEditor &editor, bool newer609) {
  if (s.wizard->write_back_found) return true;
  auto scan = [](const GroupTables &t, size_t from, bool changed_only) {
    for (size_t e = from; e < t.ld_plan.size() && t.ld_plan[e].raw_size != 0; ++e) {
      const LogicalDriveEntry &entry = t.ld_plan[e];
      if (changed_only && entry.state == 0) continue;
      if (entry.write_policy) return true;
    }
    return false;
  };
  if (newer609) {
    for (const auto &g : editor.groups)
      if (scan(g->snapshot.tables, 0, true)) return true;
    return false;
  }
  if (editor.groups.empty()) return false;
  const GroupTables &first = editor.groups.front()->snapshot.tables;
  return scan(first, first.pages.first_new_drive, false);
}

// Expand Array's group: the one whose array the Disk Arrays page grew,
// made current, when drives were added to it and its plan holds a logical
// drive to send (grown or new); null when there is nothing to send.
CControllerConfig *GrownGroup(const CommitSurroundings &s, CConfigEditor &editor) {
  const ExpandArrayInfo &x = s.wizard->expand;
  CControllerConfig *group = editor.GetCurrentConfig();
  if (!group || group->arrays.empty() || group->arrays.front()->number != x.target_array) {
    group = nullptr;
    for (const auto &g : editor.groups)
      if (!g->arrays.empty() && g->arrays.front()->number == x.target_array) group = g.get();
  }
  if (!group || group->arrays.front()->members.empty() || x.added_count == 0) return nullptr;
  group->MakeCurrent();
  const ConfigWriteContext context = MakeConfigWriteContext(*s.engine, *s.wizard);
  const bool planned =
      std::any_of(context.plan.begin(), context.plan.end(), [](const LogicalDriveEntry &e) { return e.state != 0; });
  return planned ? group : nullptr;
}

// A growth refused after the hot spares dragged into the array were
// deleted: they are made spares again, and one that cannot be is named.
void RestoreSparesAfterRefusedGrowth(const CommitSurroundings &s, CServerConnection &link,
                                     const ConfigWriteContext &context) {
  for (const std::string &spare : RestoreReleasedSpares(link, context))
    Tell(s, "The array was not expanded, and the hot spare " + spare +
                " it was to grow onto could not be made a hot spare again.");
}

// Expand Array: the expansion of the grown group's array with its plan;
// hot spares the user dragged into the array are deleted just before (they
// are spares no longer once the array grows onto them) and made spares
// again when the growth is refused. 0, -2 when there is nothing to send,
// else the command's result.
int SendArrayExpansion(const CommitSurroundings &s, CConfigEditor &editor, CServerConnection &link) {
  CControllerConfig *group = GrownGroup(s, editor);
  if (!group) return -2;
  const ExpandArrayInfo &x = s.wizard->expand;
  const CArrayItem &array = *group->arrays.front();
  const ConfigWriteContext context = MakeConfigWriteContext(*s.engine, *s.wizard);
  const uint32_t added = std::min<uint32_t>(x.added_count, uint32_t(x.added_slots.size()));
  const CDiskItem &first = *array.members.front();
  DeleteListedDevices(editor, link);
  const int result = link.BuildNewConfiguration(std::span<const uint16_t>(x.added_slots.data(), added),
                                                uint32_t(array.members.size()), uint8_t(first.channel),
                                                uint8_t(first.target), context);
  if (result != 0) RestoreSparesAfterRefusedGrowth(s, link, context);
  return result;
}

// The statuses that stop the write before anything is sent: the
// configuration could not be kept; the controller no longer holds what the
// plan was made on.
constexpr int kNotKept = -2;
constexpr int kMoved = -3;

// Whether a new-interface controller still holds the groups the plan was
// made on, read again now (an old-interface controller is not read).
enum class HeldAsRead : uint8_t { kSame, kMoved, kUnread };
HeldAsRead ReadHeldAgainstPlan(const CommitSurroundings &s, const CConfigEditor &editor, CServerConnection &link) {
  if (!link.m_NewInterface) return HeldAsRead::kSame;
  HeldGroupsWrite held(link, s.clock ? s.clock : s.app->m_Clock);
  bool moved = false;
  const common::SnapshotWrite read = held.Run(nullptr, [&](bool &) {
    moved = !held.Matches(editor.read_groups);
    return moved ? kMoved : 0;
  });
  if (moved) return HeldAsRead::kMoved;
  return read.status != 0 ? HeldAsRead::kUnread : HeldAsRead::kSame;
}

// What the plan was made on is gone: the wizard closes over what the
// controller holds now, so that the plan is never sent again.
WizardCommitEnd CloseOverChangedController(const CommitSurroundings &s, const WizardCommitHooks &hooks) {
  if (hooks.refresh_switch) hooks.refresh_switch(1);
  Run(hooks.close_sheet);
  if (hooks.view_alive && hooks.view_alive()) Run(hooks.refresh_view);
  Tell(s, common::ChangedConfigurationText(hooks.wizard_name, ReadWhatIsHeld(s)), plat::BoxIcon::Warning);
  return WizardCommitEnd::kChanged;
}

} // namespace

WizardCommitEnd ApplyWizardConfiguration(const CommitSurroundings &s, CConfigEditor &editor,
                                         const WizardCommitHooks &hooks) {
  CommitSurroundings with_editor = s;
  with_editor.editor = &editor;
  ConfigCommit commit(with_editor);
  CServerConnection &link = *s.connection;
  const int mode = s.wizard->mode;
  auto switch_on = [&] {
    if (hooks.refresh_switch) hooks.refresh_switch(1);
  };
  if (hooks.refresh_switch) hooks.refresh_switch(0);

  // Expansion on firmware up to 6.09: the sheet closes whatever was answered.
  if (mode == kWizardExpandOld || mode == kWizardAssistedExpand || mode == kWizardAutomaticExpand ||
      mode == kWizardDetailsExpansion) {
    // Without an array to grow there is nothing to send.
    if (s.wizard->expand.target_array == kNoTargetArray || s.wizard->expand.added_count == 0) {
      switch_on();
      return WizardCommitEnd::kStayOpen;
    }
    // The array is grown as the plan was made on it: a controller that
    // holds other groups since is sent nothing.
    // Hot spares the user dragged into the array are spares no longer
    // once it grows onto them: deleted just before, made spares again when
    // the growth is refused.
    HeldAsRead held = HeldAsRead::kSame;
    bool released = false;
    const int expanded = commit.ConfirmExpandArray([&] {
      held = ReadHeldAgainstPlan(s, editor, link);
      if (held != HeldAsRead::kSame) return kMoved;
      DeleteListedDevices(editor, link);
      released = true;
      return 0;
    });
    if (released && expanded != 0)
      RestoreSparesAfterRefusedGrowth(s, link, MakeConfigWriteContext(*s.engine, *s.wizard));
    if (held == HeldAsRead::kMoved) return CloseOverChangedController(s, hooks);
    if (held == HeldAsRead::kUnread) Tell(s, kHeldNotRead);
    switch_on();
    Run(hooks.close_sheet);
    return WizardCommitEnd::kClosed;
  }
  if (mode == kWizardDefragment || mode == kWizardExpandArray) {
    // Expand Array and Defragment Array of newer firmware: two questions,
    // then one command for the array; no lock.
    const bool expand = mode == kWizardExpandArray;
    // An expansion that would send nothing is told so before any question,
    // and the wizard stays.
    if (expand && !GrownGroup(s, editor)) {
      Tell(s, kNothingToWrite, plat::BoxIcon::Information);
      switch_on();
      return WizardCommitEnd::kStayOpen;
    }
    const bool agreed = s.app->m_Interaction && [&] {
      plat::BoxRequest box;
      box.caption = expand ? kOnlineExpandCaption : kDefragmentCaption;
      box.text = expand ? kOnlineExpandQuestion : kDefragmentQuestion;
      box.buttons = plat::BoxButtons::YesNo;
      box.icon = plat::BoxIcon::Question;
      box.default_button = 1;
      return s.app->m_Interaction->ShowBox(box) == plat::IDYES;
    }();
    if (!agreed || !commit.ConfirmDataDestructive()) {
      switch_on();
      return WizardCommitEnd::kStayOpen;
    }
    // The array is grown or defragmented as the plan was made on it: a
    // controller that holds other groups since is sent nothing.
    switch (ReadHeldAgainstPlan(s, editor, link)) {
    case HeldAsRead::kMoved: return CloseOverChangedController(s, hooks);
    case HeldAsRead::kUnread:
      Tell(s, kHeldNotRead);
      switch_on();
      return WizardCommitEnd::kStayOpen;
    case HeldAsRead::kSame: break;
    }
    int result = -2;
    if (expand) {
      result = SendArrayExpansion(s, editor, link);
    } else {
      // The array the Disk Arrays page selected, through the first logical
      // device of its group.
      const CArrayItem *array = editor.GetDriveGroup(hooks.defragment_array);
      if (!array || !array->owner) {
        switch_on();
        return WizardCommitEnd::kStayOpen;
      }
      const CConfigTopology *topology = array->owner->topology.get();
      if (topology && !topology->m_RaidDevices.empty())
        result = link.ExpandMoveCopyControl(uint16_t(topology->m_RaidDevices.front()->m_Device));
    }
    if (result == 0) {
      if (s.record_activity) s.record_activity(3);
      Run(hooks.post_long_op_status);
    }
    switch_on();
    Run(hooks.rescan);
    Run(hooks.close_sheet);
    if (hooks.view_alive && hooks.view_alive()) Run(hooks.refresh_view);
    return result == 0 ? WizardCommitEnd::kClosed : WizardCommitEnd::kIncomplete;
  }

  // An old-interface controller keeps its whole configuration in one
  // image, and writing it replaces what the controller holds: no lock,
  // clear or release; its stripe bytes follow each write.
  const bool new_interface = link.m_NewInterface != 0;
  const bool clears = mode == kWizardNewManual || mode == kWizardAssistedNew || mode == kWizardAutomaticNew;
  editor.ReleaseCurrent();
  if (editor.mark_edited && !editor.groups.empty()) {
    bool all_as_read = true;
    for (const auto &g : editor.groups) all_as_read = all_as_read && g->edit_state == kGroupAsRead;
    if (all_as_read) editor.groups.front()->edit_state = kGroupChanged;
  }
  const std::vector<CControllerConfig *> groups = ChangedGroups(editor);
  // An old-interface Edit that deleted every array leaves no group to
  // write: the controller's one image is written empty instead.
  const bool write_empty = !new_interface && mode == kWizardEdit && editor.groups.empty();
  // A plan that changes nothing is neither confirmed nor sent.
  if (groups.empty() && !write_empty && !(new_interface && clears) && editor.removed_spares.empty() &&
      !(mode == kWizardEdit && !GroupsToRelease(editor).empty())) {
    Tell(s, kNothingToWrite, plat::BoxIcon::Information);
    switch_on();
    return WizardCommitEnd::kStayOpen;
  }

  if (WriteBackPlanned(s, editor, hooks.newer609) &&
      Ask(s, kWriteCacheCaption, kWriteCacheQuestion) != plat::IDYES) {
    switch_on();
    return WizardCommitEnd::kStayOpen;
  }
  if (!commit.ConfirmEditChanges() || !commit.ConfirmDataDestructive()) {
    switch_on();
    return WizardCommitEnd::kStayOpen;
  }

  // Every question first: each group's initialisation, then the I/O check.
  int answer = kAnswerYes;
  for (CControllerConfig *g : groups) {
    g->MakeCurrent();
    const size_t count = g->logical_drives.size();
    if (count < s.engine->ld_plan.size()) s.engine->ld_plan[count].logical_size = 0;
    g->Release();
    if (!commit.ChooseInitializationMode(int(count), answer)) {
      switch_on();
      return WizardCommitEnd::kStayOpen;
    }
  }
  if (!groups.empty() || write_empty) {
    if (!groups.empty()) groups.front()->MakeCurrent();
    if (commit.WarnIfIoActive()) {
      switch_on();
      return WizardCommitEnd::kStayOpen;
    }
  }

  if (new_interface && !link.LockController(1)) {
    switch_on();
    return WizardCommitEnd::kStayOpen;
  }
  size_t written = 0;
  // Each changed group written in order: 0, or the first failure.
  auto write_groups = [&] {
    for (CControllerConfig *g : groups) {
      g->MakeCurrent();
      if (const int result = commit.CommitConfiguration(g->edit_state == kGroupChanged ? 1 : 0); result != 0)
        return result;
      if (!new_interface) commit.SyncControllerStripeSize();
      g->Release();
      ++written;
    }
    return 0;
  };
  bool failed = false, read = true, moved = false, untouched = false;
  std::string kept;
  common::SnapshotRestore restore = common::SnapshotRestore::kUntouched;
  {
    plat::ScopedWaitCursor wait(s.app->m_Interaction);
    if (new_interface) {
      // What the controller holds is read first and goes back when the
      // write fails after it took something off or wrote part of the plan.
      HeldGroupsWrite write(link, s.clock ? s.clock : s.app->m_Clock);
      read = false;
      const common::SnapshotWrite result = write.Run(nullptr, [&](bool &changed) {
        read = true;
        // A plan made on groups the controller no longer holds is not
        // sent; nor is one whose held copy would not describe them (the
        // tables it is saved from must be the groups just read).
        moved = !write.Matches(editor.read_groups) || (hooks.keep_configuration && !write.MatchesLastRead());
        if (moved) return kMoved;
        // A copy of what the controller holds outlives a write-back the
        // controller refuses too.
        if (hooks.keep_configuration && (kept = hooks.keep_configuration()).empty()) return kNotKept;
        if (clears) {
          if (const int cleared = write.ClearAll(changed); cleared != 0) return cleared;
        } else if (mode == kWizardEdit) {
          changed = !GroupsToRelease(editor).empty();
          ReleaseEditedGroups(editor, link);
        }
        changed = changed || !editor.removed_spares.empty();
        DeleteListedDevices(editor, link);
        const int groups_written = write_groups();
        if (groups_written != 0 && !changed) changed = written > 0 || write.Changed();
        // A write that went through and left every group as it was read
        // took nothing of the plan (an edited array left without a logical
        // drive has nothing the controller can hold).
        if (groups_written == 0 && !changed) untouched = !write.Changed();
        return groups_written;
      });
      failed = result.status != 0;
      restore = result.restore;
      // Groups written before the failure went with the write-back.
      if (restore != common::SnapshotRestore::kUntouched) written = 0;
    } else {
      // An old-interface image replaces the whole configuration: nothing
      // to clear or release.
      failed = (write_empty ? commit.WriteEmptyConfiguration() : write_groups()) != 0;
    }
  }
  if (new_interface) link.UnlockController(1);
  if (moved) return CloseOverChangedController(s, hooks);
  const bool not_kept = read && hooks.keep_configuration && kept.empty();
  if (!read || not_kept) {
    // Nothing was sent: the configuration held could not be read or kept.
    Tell(s, !read ? kHeldNotRead : kHeldNotKept);
    switch_on();
    return WizardCommitEnd::kStayOpen;
  }
  if (untouched) {
    common::DropConfigurationCopy(kept);
    Tell(s, kNothingTaken, plat::BoxIcon::Information);
    switch_on();
    return WizardCommitEnd::kStayOpen;
  }
  if (restore == common::SnapshotRestore::kLost && !kept.empty()) {
    Tell(s, common::WithRestoreNotice(kCreateFailed, restore) + "\n" + KeptNotice(kept));
  } else {
    if (failed) Tell(s, common::WithRestoreNotice(kCreateFailed, restore));
    // The controller holds what it held, or what the user confirmed.
    common::DropConfigurationCopy(kept);
  }

  switch_on();
  Run(hooks.rescan);
  // Only what reached the controller is announced and initialised.
  std::vector<CControllerConfig *> unwritten(groups.begin() + std::ptrdiff_t(written), groups.end());
  editor.ReportNewLogicalDrives([&](const CControllerConfig &g) {
    for (const CControllerConfig *u : unwritten)
      if (u == &g) return false;
    return g.edit_state != kGroupAsRead;
  });
  Run(hooks.close_sheet);
  if (hooks.view_alive && hooks.view_alive()) {
    Run(hooks.refresh_view);
    if (written > 0) Run(hooks.post_init_status);
  }
  if (!failed && editor.GetLogicalDriveCount(0) > 0) Run(hooks.physical_device_options);
  return failed ? WizardCommitEnd::kIncomplete : WizardCommitEnd::kClosed;
}

} // namespace host
