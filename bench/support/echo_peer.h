// The bare baseline of the round-trip benchmarks: kiv_bench_echo, a process
// of its own as kivdrvd is, listening on 127.0.0.1 with a thread per
// connection, TCP_NODELAY, and every read sent straight back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/compare.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kivbench {

class EchoPeer {
public:
  EchoPeer();
  // True once the echo process listens; why otherwise.
  bool start(std::string &why);
  uint16_t port() const { return port_; }
  int pid() const { return process_.pid(); }

  // A client step on a connection of its own: sends `size` bytes and reads
  // the same count back. Its connection lives as long as the step.
  Step client(size_t size) const;

private:
  kivtest::TempDir dir_{"kiv-bench-echo-"};
  kivtest::ChildProcess process_;
  uint16_t port_ = 0;
};

} // namespace kivbench
