/*
 * Keeps two facts per logical-drive number: whether a model uses it and whether the partner holds
 * it. The partner's share is fixed when the pool is built, while the states are cleared and marked
 * again as plans change. A shared model must avoid the partner's numbers; a private one may take
 * them. The RAID code rule at the end depends on the drive count and current code alone.
 */
#include "clients/host/engine/logical_drive_pool.h"

#include <algorithm>

#include "protocol/bytes.h"

namespace host {

LogDrvNumberPool::LogDrvNumberPool(int count)
    : states_(size_t(std::clamp(count, 0, kPoolNumbers)), kNumberFree),
      reserved_(size_t(std::clamp(count, 0, kPoolNumbers)), false) {}

LogDrvNumberPool LogDrvNumberPool::FromMap(std::span<const uint8_t> reply, bool ok) {
  if (!ok || reply.size() < 4) return LogDrvNumberPool();
  const uint32_t count = proto::get_u32le(reply.data());
  // The sum is done in size_t; 20 numbers need 3 bytes per bitmap, so the reply must hold at least
  // 4 + 6 bytes.
  const size_t bitmap = (size_t(count) + 7) / 8;
  // Checked before the bitmaps are read: the count fits the pool and the reply.
  if (count > uint32_t(kPoolNumbers) || reply.size() < 4 + 2 * bitmap) return LogDrvNumberPool();
  LogDrvNumberPool pool(static_cast<int>(count));
  for (uint32_t n = 0; n < count; ++n) {
    const bool used = (reply[4 + n / 8] >> (n % 8)) & 1;
    const bool partner = (reply[4 + bitmap + n / 8] >> (n % 8)) & 1;
    // A number set in both bitmaps is not reserved. The used bit is not kept as a state: numbers
    // stay free until MarkUsed is called.
    pool.reserved_[n] = partner && !used;
  }
  return pool;
}

void LogDrvNumberPool::ClearStates() { std::fill(states_.begin(), states_.end(), kNumberFree); }

void LogDrvNumberPool::MarkUsed(int number, bool shared) {
  if (number < 0 || number >= Count()) return;
  if (shared && reserved_[size_t(number)]) return;
  states_[size_t(number)] = shared ? kNumberShared : kNumberPrivate;
}

void LogDrvNumberPool::Release(int number) {
  if (number >= 0 && number < Count()) states_[size_t(number)] = kNumberFree;
}

int LogDrvNumberPool::State(int number) const {
  return number >= 0 && number < Count() ? states_[size_t(number)] : kNumberFree;
}

bool LogDrvNumberPool::Reserved(int number) const { return number >= 0 && number < Count() && reserved_[size_t(number)]; }

std::vector<int> LogDrvNumberPool::FreeNumbers(bool shared) const {
  std::vector<int> free;
  for (int n = 0; n < Count(); ++n)
    if (states_[size_t(n)] == kNumberFree && !(shared && reserved_[size_t(n)])) free.push_back(n);
  return free;
}

std::vector<int> LogDrvNumberPool::UsedNumbers() const {
  std::vector<int> used;
  // A private model may use a number the partner holds; it then has a state but is left out here.
  for (int n = 0; n < Count(); ++n)
    if (states_[size_t(n)] != kNumberFree && !reserved_[size_t(n)]) used.push_back(n);
  return used;
}

std::vector<uint8_t> AllowedRaidCodes(int drives, int current) {
  std::vector<uint8_t> codes;
  if (drives == 1)
    codes = {7};
  else if (drives == 2)
    codes = {0, 1};
  else
    codes = {0, 3, 5, 6};
  // With 4 drives and current code 5, the list 0, 3, 5, 6 loses 0 and leaves 3, 5, 6. The removal
  // of 7 matters for a single drive.
  std::vector<uint8_t> removed;
  switch (current) {
  case 0: removed = {1, 7}; break;
  case 1: removed = {0, 7}; break;
  case 3:
  case 5:
  case 6: removed = {0, 1, 7}; break;
  default: break;
  }
  std::erase_if(codes, [&](uint8_t c) { return std::find(removed.begin(), removed.end(), c) != removed.end(); });
  return codes;
}

} // namespace host
