/*
 * Maps a sense key to a text in two steps: GetSenseTextIndex turns the key into an index, and
 * SenseText looks that up in an array built once on first use. The ranges for ASC 0x70 and drive
 * kills are computed, other keys are searched in the included table.
 */
#include "clients/host/events/sense_texts.h"

#include <algorithm>
#include <array>

namespace host {
namespace {

struct SenseEntry {
  uint16_t key;
  uint16_t index;
  const char *text;
};

// Must stay in ascending key order, because GetSenseTextIndex searches it with lower_bound.
constexpr SenseEntry kStandardCodes[] = {
#include "clients/host/events/sense_texts.inc"
};
static_assert(std::size(kStandardCodes) == 453);

constexpr int kDecompressionIndex = 295; // every ASC 0x70 key
constexpr uint16_t kDecompressionAsc = 0x70;
constexpr int kDriveKillIndex = 308; // keys 0x8000-0x800C
constexpr uint16_t kFirstDriveKill = 0x8000, kLastDriveKill = 0x800C;

constexpr const char *kDriveKillTexts[] = {
    "drive killed - write recovery failed", "drive killed - scsi bus reset failed",
    "drive killed - double check condition", "drive killed - it was removed",
    "drive killed - gross error on siop",   "drive killed - bad tag from drive",
    "drive killed - scsi timeout",          "drive killed - reset from system",
    "drive killed - busy or parity count hi", "drive killed - by system command",
    "drive killed - selection timeout",     "drive killed - sequence error",
    "drive killed - unknown status"};
static_assert(std::size(kDriveKillTexts) == kLastDriveKill - kFirstDriveKill + 1);

std::array<const char *, kSenseTextCount> BuildTexts() {
  std::array<const char *, kSenseTextCount> texts{};
  texts.fill("");
  texts[0] = "Study request sense data and take action accordingly.";
  texts[kDecompressionIndex] = "Decompression exception short algorithm ID of NN";
  for (size_t i = 0; i < std::size(kDriveKillTexts); ++i) texts[kDriveKillIndex + i] = kDriveKillTexts[i];
  // Indexes are not checked here, so each must be below kSenseTextCount. This loop runs last, so a
  // table entry replaces a text set above at the same index.
  for (const SenseEntry &e : kStandardCodes) texts[e.index] = e.text;
  return texts;
}

} // namespace

int GetSenseTextIndex(uint16_t key) {
  if ((key >> 8) == kDecompressionAsc) return kDecompressionIndex;
  // Key 0x8003 gives 308 + 3 = 311, "drive killed - it was removed".
  if (key >= kFirstDriveKill && key <= kLastDriveKill) return kDriveKillIndex + (key - kFirstDriveKill);
  const auto *end = std::end(kStandardCodes);
  const auto *it = std::lower_bound(std::begin(kStandardCodes), end, key,
                                    [](const SenseEntry &e, uint16_t k) { return e.key < k; });
  // lower_bound stops at the first key not below the wanted one, so equality still has to be
  // tested. A miss gives 0, for which SenseText returns the general advice.
  return it != end && it->key == key ? it->index : 0;
}

const char *SenseText(int index) {
  static const std::array<const char *, kSenseTextCount> texts = BuildTexts();
  return index >= 0 && size_t(index) < texts.size() ? texts[size_t(index)] : "";
}

} // namespace host
