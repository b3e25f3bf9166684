// The Error Table's temporary record file ("BadBlkTm.tmp" or
// "ReSensTm.tmp" in the client's data folder): every record fetched while
// the sheet is open, in the order fetched, without trailer. It is created
// (or truncated) owner-only and held with an exclusive advisory lock, so a
// second client on the same data folder does not write into it; it goes
// when the sheet closes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host {

class ErrorTempFile {
public:
  ErrorTempFile() = default;
  ~ErrorTempFile() { Remove(); }
  ErrorTempFile(const ErrorTempFile &) = delete;
  ErrorTempFile &operator=(const ErrorTempFile &) = delete;

  // Creates or truncates path (mode 0600) and locks it. False when it
  // cannot be created or another client holds it (then no file is kept).
  bool Create(const std::string &path);
  bool IsOpen() const { return fd_ >= 0; }
  // Appends bytes at the end; false when not open or not all written.
  bool Append(std::span<const uint8_t> bytes);
  // The whole content; empty when not open or unreadable.
  std::vector<uint8_t> ReadAll() const;
  // Closes and deletes the file (nothing when none is open).
  void Remove();

private:
  int fd_ = -1;
  std::string path_;
};

} // namespace host
