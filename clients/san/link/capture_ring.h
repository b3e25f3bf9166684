// The capture's entry ring: the newest 40,000 entries (16 bytes each) of
// the data pages, in one allocation made once and reused. Its users hold
// the capture ring lock (ClientContext::capture_ring_lock) around every
// change and every read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "clients/san/link/capture_file.h"

namespace san {

class CaptureRing {
public:
  // Makes the 640,000-byte ring unless it is there. False when there is
  // no memory for it.
  bool Allocate();
  void Free();
  bool allocated() const { return entries_ != nullptr; }
  // Empties the ring (every entry zero, no bounds).
  void Clear();

  // Puts the n entries of a data page (16 x n bytes). restart (the first
  // page after a start) fills from index 0; otherwise they follow the
  // newest, and once 40,000 are held each page overwrites the oldest.
  void Put(std::span<const uint8_t> entries, bool restart);
  // The reader's load: entries replace the ring's contents from index 0.
  void Load(std::span<const uint8_t> entries);

  size_t count() const { return count_; }
  size_t oldest() const { return oldest_; }
  size_t newest() const { return newest_; }
  // Entry i (0-based ring index, below 40,000).
  std::span<const uint8_t, kCaptureEntrySize> at(size_t index) const;

private:
  std::unique_ptr<uint8_t[]> entries_;
  size_t count_ = 0, oldest_ = 0, newest_ = 0;
  size_t fill_ = 0; // where the next entry goes
};

} // namespace san
