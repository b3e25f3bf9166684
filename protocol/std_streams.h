// Standard input, output and error that a program's starter left closed (a
// desktop entry may): each is opened on /dev/null first thing in main(), so
// that no descriptor the program opens later (its display connection, an
// event descriptor, a settings file) takes number 0, 1 or 2 and receives
// what is written to the stream, or is closed by a library as a stream.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace proto {

// Opens /dev/null on each of descriptors 0-2 that is not open. Open ones
// stay as they are.
inline void OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    // open() takes the lowest free number: the one just found closed.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened < 0) return;
    if (opened > 2) {
      // Not expected (fd was free); leave nothing behind.
      ::close(opened);
      return;
    }
  }
}

} // namespace proto
