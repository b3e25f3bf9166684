// Reading a file the user chose, whole, with a bound on its size: a wrong
// choice (a disk image, a log, a device) is refused before it fills memory
// or holds the window.
#pragma once

#include <cstddef>
#include <string>

namespace plat {

// ReadFileWithin: text holds the whole file at path. Returns 0; EFBIG when
// the file holds more than limit bytes (nothing past limit + 1 bytes is
// read; a regular file's size is looked at before any byte); or the errno
// of opening or reading it.
int ReadFileWithin(const std::string &path, size_t limit, std::string &text);

} // namespace plat
