// The real backend of the host-devices seam: the system's own devices.
#pragma once

#include "platform/host_devices.h"

namespace host {

class RealHost : public HostDevices {
public:
  // root is put in front of every path ("" for the system's own; tests use
  // a temporary folder standing for "/").
  explicit RealHost(std::string root = "") : root_(std::move(root)) {}

  int open(const std::string &path, int flags) override;
  int close(int fd) override;
  int ioctl(int fd, unsigned long request, std::span<uint8_t> record, IoctlBuffers buffers) override;
  ssize_t read(int fd, std::span<uint8_t> buffer) override;
  ssize_t write(int fd, std::span<const uint8_t> buffer) override;
  int listFolder(const std::string &path, std::vector<std::string> &names) override;
  int readLines(const std::string &path, std::vector<std::string> &lines) override;
  int waitMs(uint32_t ms) override;
  uint64_t monotonicMs() override;

private:
  std::string root_;
};

} // namespace host
