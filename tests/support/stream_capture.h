// A stdio stream whose text a test reads back, for code that prints to a
// FILE * it is given.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kivtest {

class StreamCapture {
public:
  StreamCapture() : f_(open_memstream(&buf_, &len_)) {}
  ~StreamCapture() {
    std::fclose(f_);
    std::free(buf_);
  }
  StreamCapture(const StreamCapture &) = delete;
  StreamCapture &operator=(const StreamCapture &) = delete;

  FILE *file() const { return f_; }
  // Everything written so far.
  std::string text() {
    std::fflush(f_);
    return std::string(buf_, len_);
  }

private:
  char *buf_ = nullptr;
  size_t len_ = 0;
  FILE *f_;
};

} // namespace kivtest
