/*
 * Finds, describes and releases the configuration groups behind a choice of array numbers.
 * ClearableArrays gives one number per group, and the other two functions go back from such a
 * number to its group through the editor's drive groups. The notice reads spares from the group's
 * topology; the release turns the numbers into group numbers first and only then deletes on the
 * controller.
 */
#include "clients/host/engine/array_clearing.h"

#include <algorithm>
#include <functional>

#include "clients/host/engine/array_item.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/controller_config.h"
#include "clients/host/engine/config_topology.h"

namespace host {

std::vector<int> ClearableArrays(const CConfigEditor &editor) {
  std::vector<int> numbers;
  for (const auto &group : editor.groups) {
    // A group without arrays has no number to be named by, and front() on its empty list would be
    // undefined.
    if (group->arrays.empty()) continue;
    int smallest = group->arrays.front()->number;
    for (const auto &array : group->arrays) smallest = std::min(smallest, int(array->number));
    numbers.push_back(smallest);
  }
  return numbers;
}

namespace {

constexpr uint32_t kGlobalSpareState = 33;

// The group of the editor that holds array number, or null.
const CControllerConfig *GroupOfArray(const CConfigEditor &editor, int number) {
  for (int i = 0; i < editor.GetDriveGroupCount(); ++i) {
    const CArrayItem *array = editor.GetDriveGroup(i);
    if (array && array->number == number) return editor.GetGroupOwner(i);
  }
  return nullptr;
}

} // namespace

std::string GlobalSparesNotice(const CConfigEditor &editor, const std::vector<int> &numbers) {
  std::string notice;
  for (int number : numbers) {
    const CControllerConfig *group = GroupOfArray(editor, number);
    // A number no group holds, or a group without a topology, adds no sentence.
    if (!group || !group->topology) continue;
    std::vector<std::string> spares;
    for (const auto &physical : group->topology->m_PhysicalDevices)
      if (physical->m_State == kGlobalSpareState)
        spares.push_back("channel " + std::to_string(physical->m_Channel) + ", target " +
                         std::to_string(physical->m_Target));
    if (spares.empty()) continue;
    std::string listed;
    // Three spares read "a; b and c": the first has no separator and the last is joined by "and".
    for (size_t i = 0; i < spares.size(); ++i)
      listed += (i == 0 ? "" : i + 1 == spares.size() ? " and " : "; ") + spares[i];
    if (!notice.empty()) notice += "\n";
    notice += "Clearing A" + std::to_string(number) + " also deletes the global hot spare" +
              (spares.size() > 1 ? "s" : "") + " at " + listed + ", which the controller keeps with it.";
  }
  return notice;
}

int ReleaseArrays(CConfigEditor &editor, CServerConnection &link, const std::vector<int> &numbers) {
  // The group numbers come from the editor's read; releasing one moves the
  // controller's later groups down, so they go from the highest down.
  std::vector<uint16_t> groups;
  for (int number : numbers) {
    for (int i = 0; i < editor.GetDriveGroupCount(); ++i) {
      const CArrayItem *array = editor.GetDriveGroup(i);
      if (!array || array->number != number) continue;
      CControllerConfig *group = editor.GetGroupOwner(i);
      if (!group) break;
      editor.PruneRemovedSpares(editor.IndexOfConfig(group));
      // Two chosen arrays can lie in one group. It must be released once, since after the first
      // delete its number could belong to the group that moved down.
      if (std::find(groups.begin(), groups.end(), uint16_t(group->group)) == groups.end())
        groups.push_back(uint16_t(group->group));
      break;
    }
  }
  // With groups 1 and 3 chosen, deleting 1 first would turn 3 into 2 and the second delete would
  // miss it.
  std::sort(groups.begin(), groups.end(), std::greater<>());
  // Groups released before a refused one stay released.
  for (uint16_t group : groups)
    if (const int released = ReleaseGroup(link, group); released != 0) return released;
  return 0;
}

} // namespace host
