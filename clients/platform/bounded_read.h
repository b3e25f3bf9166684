// Reading a file the user chose, with a bound on what is read, and opening
// one to write, never waiting on it: a wrong choice (a disk image, a log, a
// device, a FIFO) is refused before it fills memory, holds the window or
// takes a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace plat {

// ReadFileWithin: text holds the whole file at path. Returns 0; EFBIG when
// the file holds more than limit bytes (nothing past limit + 1 bytes is
// read; a regular file's size is looked at before any byte); or the errno
// of opening or reading it (EAGAIN when a FIFO or device has nothing to
// give now).
int ReadFileWithin(const std::string &path, size_t limit, std::string &text);

// OpenRegularFile: a descriptor (close-on-exec) for reading the regular
// file at path, opened without waiting on a writer. Returns the descriptor,
// or -1 with errno: EISDIR for a folder, EINVAL for any other file that is
// not a regular file (a FIFO, a device, a socket), or the errno of the open.
int OpenRegularFile(const std::string &path);

// OpenRegularFileForWrite: a descriptor (close-on-exec, write only) for the
// regular file at path, made with mode when none stands there; an existing
// file keeps its bytes (the caller truncates it when it means to). The open
// never waits on a reader. created (when not null) says whether the file was
// made by this call. Returns the descriptor, or -1 with errno as
// OpenRegularFile: EISDIR, EINVAL (nothing was written to the FIFO, device
// or socket), or the errno of the open.
int OpenRegularFileForWrite(const std::string &path, mode_t mode, bool *created = nullptr);

// ReadFilePart: up to length bytes of the regular file at path from byte
// offset (fewer where the file ends), and in file_size (when not null) the
// file's size. Returns 0, or the errno of OpenRegularFile or of the read.
int ReadFilePart(const std::string &path, uint64_t offset, size_t length, std::string &bytes,
                 uint64_t *file_size = nullptr);
// CannotOpenFileText: "Cannot open file." and, on a line of its own, why
// the file at path could not be read (error from the calls above): what it
// is where it is no regular file ("It is a FIFO, not a regular file."; a
// device, a socket and a folder likewise), else the system's text for error.
std::string CannotOpenFileText(const std::string &path, int error);

// ReadDescriptorPart: the same from fd, a regular file opened by
// OpenRegularFile (several parts read from one open are of one file, even
// when the path is given another since). Returns 0, or the errno of the read.
int ReadDescriptorPart(int fd, uint64_t offset, size_t length, std::string &bytes, uint64_t *file_size = nullptr);

} // namespace plat
