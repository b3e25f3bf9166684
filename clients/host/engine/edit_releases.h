// What Edit Configuration frees on the controller before it writes, under
// the controller lock: the configuration groups the edit removed or
// changed, and the devices left on the editor's delete list (spares and
// drives taken out of arrays).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

class CConfigEditor;
class CServerConnection;
struct ConfigWriteContext;

// The controller's group numbers the edit removed, each once. (A changed
// group stays: its write deletes the logical drives the edit deleted.)
std::vector<uint32_t> GroupsToRelease(const CConfigEditor &editor);

// Releases those groups (ReleaseGroup). A group is addressed by its place
// among the controller's groups, and releasing one moves the later ones
// down: they go from the highest number down. Refusals are not reported.
// Returns the editor's group count.
int ReleaseEditedGroups(CConfigEditor &editor, CServerConnection &link);

// DeleteRaidDev for every device left on the delete list, in order; a
// device that went is marked released among the connection's hot spares,
// so that the write does not delete it again. Other results are not looked
// at.
void DeleteListedDevices(const CConfigEditor &editor, CServerConnection &link);

// Makes every hot spare DeleteListedDevices released a hot spare again
// (MakeHotspareNew over context), after the write it was released for was
// refused. The addresses ("c:t") of those that could not be made spares
// again; empty when all are back.
std::vector<std::string> RestoreReleasedSpares(CServerConnection &link, const ConfigWriteContext &context);

} // namespace host
