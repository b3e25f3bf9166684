// The disk arrays the Clear Configuration dialog offers on the new
// interface and their release: one entry per configuration group that
// holds arrays, named by its smallest array number.
#pragma once

#include <string>
#include <vector>

namespace host {

class CConfigEditor;
class CServerConnection;

// ClearableArrays: for each group of the editor with at least one disk
// array, in the editor's order, the smallest array number among its arrays.
std::vector<int> ClearableArrays(const CConfigEditor &editor);

// GlobalSparesNotice: for each array number whose group holds global hot
// spares (the controller keeps a global spare in one group's records and
// deletes it with that group), a sentence that names them; the sentences
// one to a line, empty when no chosen group holds one.
std::string GlobalSparesNotice(const CConfigEditor &editor, const std::vector<int> &numbers);

// ReleaseArrays: for each array number the group that holds it: the
// editor forgets the group's hot spares among its removed ones, and the
// group is deleted on the controller (ReleaseGroup; a refused delete is
// boxed by the connection), the
// groups from the highest number down, since the controller numbers its
// groups by place; the first refused release ends it. Numbers no group
// holds are passed over. The caller holds the controller's lock. 0, or
// the refused release's status (-1: its group could not be read).
int ReleaseArrays(CConfigEditor &editor, CServerConnection &link, const std::vector<int> &numbers);

} // namespace host
