// The logical-drive numbers the newer Logical Drives page offers
// (LogDrvNumberPool), from the controller's number map (GETXLDDMAP): which
// numbers the models use, which the partner controller holds, and the RAID
// codes a new logical drive on an array may take.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace host {

// The pool lists numbers below 32: the logical-drive limit of every
// controller these pages plan for, and the room of the page's lists.
inline constexpr int kPoolNumbers = 32;

inline constexpr int kNumberFree = 0, kNumberPrivate = 1, kNumberShared = 2;

class LogDrvNumberPool {
public:
  // count numbers, all free, none held by the partner.
  explicit LogDrvNumberPool(int count = kPoolNumbers);
  // From a GETXLDDMAP reply: u32 count (little-endian), then two bitmaps
  // of count bits (bit n in byte n / 8): the numbers in use, and those the
  // partner holds. The reply's length is checked before it is trusted: a
  // failed request (ok false), a count above 32 or a reply shorter than
  // its bitmaps give 32 free numbers and no partner reservations.
  static LogDrvNumberPool FromMap(std::span<const uint8_t> reply, bool ok);

  int Count() const { return int(states_.size()); }
  void ClearStates();
  // A number a model uses (shared: a model on shared channels, which
  // ignores a number the partner holds); numbers outside the pool are
  // ignored.
  void MarkUsed(int number, bool shared);
  void Release(int number);
  int State(int number) const;
  bool Reserved(int number) const;
  // The free numbers, ascending; for a shared model also not held by the
  // partner.
  std::vector<int> FreeNumbers(bool shared) const;
  // The used numbers that the partner does not hold.
  std::vector<int> UsedNumbers() const;

private:
  std::vector<int> states_;
  std::vector<bool> reserved_;
};

// The RAID codes a new logical drive may take on drives drives: one drive
// only JBOD (7); two RAID 0 and 1; otherwise (also none) 0, 3, 5 and 0+1
// (6). A current code (-1 none) then takes out the codes it excludes: 0
// removes 1 and 7; 1 removes 0 and 7; 3, 5 and 6 remove 0, 1 and 7.
std::vector<uint8_t> AllowedRaidCodes(int drives, int current);

} // namespace host
