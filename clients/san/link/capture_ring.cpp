/*
 * Keeps capture entries in a fixed block of 40000 slots that wraps around when full. Allocate must
 * succeed before Put stores anything or at is called; Clear empties the ring but keeps the memory,
 * which Free releases.
 */
#include "clients/san/link/capture_ring.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace san {

namespace {
constexpr size_t kRingBytes = kCaptureRingEntries * kCaptureEntrySize;
} // namespace

bool CaptureRing::Allocate() {
  // An existing block is kept with its contents, and a failed allocation gives false instead of
  // throwing.
  if (!entries_) entries_.reset(new (std::nothrow) uint8_t[kRingBytes]());
  return entries_ != nullptr;
}

void CaptureRing::Free() {
  entries_.reset();
  count_ = oldest_ = newest_ = fill_ = 0;
}

void CaptureRing::Clear() {
  if (entries_) std::memset(entries_.get(), 0, kRingBytes);
  count_ = oldest_ = newest_ = fill_ = 0;
}

void CaptureRing::Put(std::span<const uint8_t> entries, bool restart) {
  if (!entries_) return;
  const size_t n = entries.size() / kCaptureEntrySize;
  if (restart) count_ = oldest_ = newest_ = fill_ = 0;
  if (n == 0) return;
  // The part that fits below the end goes there, the rest to the start.
  const size_t first = std::min(n, kCaptureRingEntries - fill_);
  // One call may bring at most 40000 entries, or the second copy would run past the block; Load
  // cuts its input to that.
  std::memcpy(&entries_[fill_ * kCaptureEntrySize], entries.data(), first * kCaptureEntrySize);
  std::memcpy(&entries_[0], entries.data() + first * kCaptureEntrySize, (n - first) * kCaptureEntrySize);
  // With 39990 entries in and 20 more, ten go to the end and ten to the start: fill_ becomes 10,
  // newest_ 9 and oldest_ 10.
  fill_ = (fill_ + n) % kCaptureRingEntries;
  newest_ = (fill_ + kCaptureRingEntries - 1) % kCaptureRingEntries;
  count_ = std::min(count_ + n, kCaptureRingEntries);
  oldest_ = count_ == kCaptureRingEntries ? fill_ : 0;
}

void CaptureRing::Load(std::span<const uint8_t> entries) {
  Clear();
  Put(entries.first(std::min(entries.size(), kRingBytes)), true);
}

std::span<const uint8_t, kCaptureEntrySize> CaptureRing::at(size_t index) const {
  return std::span<const uint8_t, kCaptureEntrySize>(&entries_[(index % kCaptureRingEntries) * kCaptureEntrySize],
                                                     kCaptureEntrySize);
}

} // namespace san
