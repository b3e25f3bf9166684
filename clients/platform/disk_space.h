// Free space of a file's drive: the clients check it before they write
// performance data (statvfs of the folder that holds the file).
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// The folder of path: what comes before its last '/', "." for a bare name.
std::string FolderOfPath(const std::string &path);

// The bytes available to the user on the file system of path's folder,
// into *bytes. 0, or -1 (the folder cannot be asked; *bytes is 0).
int GetDriveFreeSpace(const std::string &path, uint64_t *bytes);

} // namespace plat
