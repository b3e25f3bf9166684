#include "events/sense_decode.h"

#include <algorithm>
#include <array>

namespace kivev {

namespace {

// Fixed-format sense data (SPC-3 4.5.3): byte 0 valid bit and response
// code, byte 2 flags and sense key, bytes 3-6 information, 12 ASC, 13 ASCQ.
constexpr size_t kSenseHeld = 18;
constexpr unsigned kShortestDecoded = 3; // lengths up to this carry too little
constexpr unsigned kLongestChecked = 17; // up to this the response code is checked

void raw_bytes(FILE *out, const std::array<uint8_t, kSenseHeld> &s, size_t n) {
  for (size_t i = 0; i < n; ++i) fprintf(out, "%02X ", s[i]);
  fprintf(out, "\n");
}

} // namespace

int decode_sense(FILE *out, const SenseBlock &block) {
  fprintf(out, "SCSICMD=%s, ", scsi_cmdname(block.opcode).c_str());
  if (block.length == 0) {
    fprintf(out, "REQUEST SENSE did not get data\n");
    return -1;
  }
  if (block.length <= kShortestDecoded) {
    fprintf(out, "not enough sense information\n");
    return -1;
  }
  std::array<uint8_t, kSenseHeld> s{};
  const size_t held = std::min({size_t(block.length), block.sense.size(), kSenseHeld});
  std::copy_n(block.sense.begin(), held, s.begin());

  const uint8_t response = s[0] & 0x7F;
  const bool standard = response >= 0x70 && response <= 0x7F;
  if (block.length <= kLongestChecked && !standard) {
    raw_bytes(out, s, held);
    return 1;
  }
  if (!(s[0] & 0x80)) {
    fprintf(out, "non standard sense data\n");
    raw_bytes(out, s, held);
  }
  const uint32_t info = (uint32_t(s[3]) << 24) | (uint32_t(s[4]) << 16) | (uint32_t(s[5]) << 8) | s[6];
  fprintf(out, "secno=%08X\nSense key(%02X):%s, ASC=%02X ASCQ=%02X %s\n", info, s[2],
          scsi_sensekeyname(s[2]).c_str(), s[12], s[13], scsi_ascname(uint16_t(s[12] << 8 | s[13])).c_str());
  if (s[2] & 0x20) fprintf(out, "ILI: Incorrect length indicator\n");
  if (s[2] & 0x40) fprintf(out, "EOM: end of medium detected\n");
  if (s[2] & 0x80) fprintf(out, "EOM: file mark detected\n");
  return 0;
}

} // namespace kivev
