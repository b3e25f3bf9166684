// The image store of internal controllers: sub-opcode 44 stores data of
// the image record in command byte 22 at the KB offset in bytes 16-17
// (record 14: the flash descriptor), 45 reads them back, 46 commits what
// was stored into the flash. The descriptor starts with five entries (boot
// block, firmware, BIOS, configuration utility, diagnostics). Everything
// is kept in the unit's stores, so the state file keeps it. Old command 33
// stores a piece of the firmware (record 2) at the byte offset of CDB bytes
// 3-5; old 34 flashes as 46 does. A refused piece (the store's own
// refusal or an injected failure) drops what its record had staged.
#include <algorithm>
#include <string>

#include "protocol/bytes.h"
#include "sim/commands.h"

namespace sim {

namespace {

constexpr uint8_t kDescriptorRecord = 14;
constexpr uint8_t kFirmwareRecord = 2;
constexpr size_t kDescriptorSize = 352;
constexpr size_t kRegionLimit = 4u << 20; // no image region of a controller is larger
constexpr uint16_t kTransferTooSmall = 0x8157;

std::string Staged(uint8_t record) { return "image_staged_" + std::to_string(record); }
std::string Flashed(uint8_t record) { return "image_" + std::to_string(record); }

std::vector<uint8_t> &Descriptor(CommandContext &c) {
  std::vector<uint8_t> &d = c.unit.stores["image_descriptor"];
  if (d.size() == kDescriptorSize) return d;
  d.assign(kDescriptorSize, 0);
  d[10] = 5;
  static constexpr uint32_t kSizes[] = {0x8000, 0x38000, 0x8000, 0x28000, 0x10000};
  uint32_t address = 0;
  for (uint8_t i = 0; i < 5; ++i) {
    uint8_t *e = &d[32 + 64 * size_t(i)];
    proto::put_u32le(e, address);
    proto::put_u32le(e + 4, kSizes[i]);
    e[8] = uint8_t(i + 1);
    e[9] = 1;
    e[12] = c.controller.fwMajor;
    e[13] = c.controller.fwMinor;
    address += kSizes[i];
  }
  return d;
}

uint32_t KbOffset(const CommandContext &c) { return uint32_t(c.mailbox[16]) | uint32_t(c.mailbox[17]) << 8; }

void storeImage(CommandContext &c) {
  const uint8_t record = c.mailbox[22];
  if (record == kDescriptorRecord) {
    if (c.dataOut.size() < kDescriptorSize) {
      c.status = kTransferTooSmall;
      return;
    }
    std::copy_n(c.dataOut.begin(), kDescriptorSize, Descriptor(c).begin());
    c.changed = true;
    return;
  }
  const size_t at = size_t(KbOffset(c)) * 1024;
  if (record == 0 || record > 15 || at + c.dataOut.size() > kRegionLimit) {
    c.status = st::kBadParameter;
    return;
  }
  std::vector<uint8_t> &region = c.unit.stores[Staged(record)];
  if (region.size() < at + c.dataOut.size()) region.resize(at + c.dataOut.size());
  // Staged data is the controller's working memory: the state file is
  // written when it is committed, not at every piece.
  std::copy(c.dataOut.begin(), c.dataOut.end(), region.begin() + ptrdiff_t(at));
}

// A refused piece leaves nothing of its record staged: a later flash must
// not commit a download that failed half way.
void dropStaged(CommandContext &c) {
  const uint8_t record = c.mailbox[22];
  if (record != kDescriptorRecord) c.unit.stores.erase(Staged(record));
}
void oldDropStaged(CommandContext &c) { c.unit.stores.erase(Staged(kFirmwareRecord)); }

// Old 33: CDB bytes 3-5 the byte offset (high byte first), 7-8 the length.
void oldStoreImage(CommandContext &c) {
  const size_t at = size_t(c.cdb[3]) << 16 | size_t(c.cdb[4]) << 8 | c.cdb[5];
  if (c.dataOut.empty() || at + c.dataOut.size() > kRegionLimit) {
    c.status = st::kBadParameter;
    return;
  }
  std::vector<uint8_t> &region = c.unit.stores[Staged(kFirmwareRecord)];
  if (region.size() < at + c.dataOut.size()) region.resize(at + c.dataOut.size());
  std::copy(c.dataOut.begin(), c.dataOut.end(), region.begin() + ptrdiff_t(at));
}

void readImage(CommandContext &c) {
  const uint8_t record = c.mailbox[22];
  c.dataIn.assign(c.allocation, 0);
  if (record == kDescriptorRecord) {
    const std::vector<uint8_t> &d = Descriptor(c);
    std::copy_n(d.begin(), std::min(d.size(), c.dataIn.size()), c.dataIn.begin());
    return;
  }
  const auto found = c.unit.stores.find(Flashed(record));
  const size_t at = size_t(KbOffset(c)) * 1024;
  if (found == c.unit.stores.end() || at >= found->second.size()) {
    c.status = st::kBadParameter;
    return;
  }
  std::copy_n(found->second.begin() + ptrdiff_t(at), std::min(found->second.size() - at, c.dataIn.size()),
              c.dataIn.begin());
}

void flashImages(CommandContext &c) {
  for (uint8_t record = 1; record <= 15; ++record) {
    const auto staged = c.unit.stores.find(Staged(record));
    if (staged == c.unit.stores.end()) continue;
    c.unit.stores[Flashed(record)] = std::move(staged->second);
    c.unit.stores.erase(Staged(record));
  }
  c.changed = true;
}

constexpr CommandRow kRows[] = {
    {CommandKind::NewInterface, 44, "VQRCIOCTL_STOREIMAGE", storeImage, dropStaged},
    {CommandKind::NewInterface, 45, "VQRCIOCTL_READIMAGE", readImage},
    {CommandKind::NewInterface, 46, "VQRCIOCTL_FLASHIMAGES", flashImages},
    {CommandKind::OldInterface, 33, "store image", oldStoreImage, oldDropStaged},
    {CommandKind::OldInterface, 34, "flash image", flashImages},
};

} // namespace

std::span<const CommandRow> imageCommands() { return kRows; }

} // namespace sim
