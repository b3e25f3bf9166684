/*
 * Frees controller resources ahead of a configuration write and can take back the spare deletions
 * if that write is refused. The m_Released mark in the connection's hot-spare table links the two
 * halves: DeleteListedDevices sets it only once DeleteRaidDev returns 0, and RestoreReleasedSpares
 * retries just the marked entries. A spare that cannot be restored keeps its mark.
 */
#include "clients/host/engine/edit_releases.h"

#include <algorithm>
#include <functional>

#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/config_topology.h"
#include "clients/host/link/config_write_context.h"
#include "clients/host/link/server_connection.h"

namespace host {

std::vector<uint32_t> GroupsToRelease(const CConfigEditor &editor) {
  std::vector<uint32_t> numbers;
  auto add = [&numbers](uint32_t n) {
    if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) numbers.push_back(n);
  };
  for (uint32_t n : editor.removed_groups) add(n);
  return numbers;
}

int ReleaseEditedGroups(CConfigEditor &editor, CServerConnection &link) {
  std::vector<uint32_t> numbers = GroupsToRelease(editor);
  std::sort(numbers.begin(), numbers.end(), std::greater<>());
  for (uint32_t n : numbers) ReleaseGroup(link, uint16_t(n));
  return editor.GetConfigCount();
}

void DeleteListedDevices(const CConfigEditor &editor, CServerConnection &link) {
  for (uint32_t device : editor.removed_spares) {
    if (link.DeleteRaidDev(uint16_t(device)) != 0) continue;
    for (size_t i = 0; i < link.m_HotSpareCount && i < kMaxHotSpares; ++i)
      if (link.m_HotSpares[i].m_Device == device) link.m_HotSpares[i].m_Released = 1;
  }
}

std::vector<std::string> RestoreReleasedSpares(CServerConnection &link, const ConfigWriteContext &context) {
  std::vector<std::string> lost;
  const uint32_t targets = context.targets_per_channel;
  for (size_t i = 0; i < link.m_HotSpareCount && i < kMaxHotSpares; ++i) {
    CHotSpareEntry &spare = link.m_HotSpares[i];
    if (!spare.m_Released) continue;
    // With 15 targets per channel, channel 2 target 3 gives cell 2 x 15 + 3 = 33. With 0 targets
    // no cell can be formed, so the spare is reported lost without a request.
    const uint32_t cell = spare.m_Channel * targets + spare.m_Target;
    if (targets != 0 && link.MakeHotspareNew(uint16_t(cell), 0, context) == 0)
      spare.m_Released = 0;
    else
      lost.push_back(std::to_string(spare.m_Channel) + ":" + std::to_string(spare.m_Target));
  }
  return lost;
}

} // namespace host
