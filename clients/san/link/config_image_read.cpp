// The old families' configuration images into the connection's tables,
// through the image reader both clients share
// (clients/common/engine/config_group_parse.h).
#include <algorithm>
#include <cstring>
#include <vector>

#include "clients/common/engine/config_group_parse.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/engine/capacity.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace san {

using proto::get_u32le;

namespace {

struct ImageRead {
  const common::ImageLayout *tables;
  uint8_t opcode;
  uint8_t parameter; // request byte 25
};

// By family: 0, 1, 2, 3.
constexpr ImageRead kLayouts[] = {
    {&common::kImageLayout3784, 7, 0},
    {&common::kImageLayout3108, 78, 0},
    {&common::kImageLayout4468, 97, 0},
    {&common::kImageLayout4660, 97, 1},
};

// The controller tail behind the device entries of the 4,468- and
// 4,660-byte images: its byte 6 is the stripe size in KB / 8, the one
// stripe of every logical drive.
constexpr size_t kTailStripeEighths = 6;
constexpr int kFirstTailedFamily = 2;

} // namespace

int CServerConnection::ReadOldImage(uint8_t controller, std::vector<uint8_t> &image) {
  if (m_Family < 0 || m_Family > 3) return -2;
  const ImageRead &layout = kLayouts[m_Family];
  OldRequest r;
  r.opcode = layout.opcode;
  r.controller = controller;
  r.bytes[0] = layout.parameter;
  r.direction = kDirFromController;
  r.in_length = uint32_t(layout.tables->length);
  if (ExchangeOldCommand(r) != 0) return -2;
  image.assign(m_Buffer.begin() + proto::kQrcCmdData, m_Buffer.begin() + proto::kQrcCmdData + layout.tables->length);
  return 0;
}

uint8_t CServerConnection::OldImageStripeCode(std::span<const uint8_t> image) const {
  if (m_Family < kFirstTailedFamily || m_Family > 3) return 0;
  const common::ImageLayout &layout = *kLayouts[m_Family].tables;
  const size_t at = layout.devices + 12 * layout.device_count + kTailStripeEighths;
  if (at >= image.size()) return 0;
  const uint32_t eighths = image[at];
  return eighths ? HighestBitIndex(2u * eighths * 8u) : 0;
}

int CServerConnection::ReadOldConfiguration(uint8_t controller) {
  std::vector<uint8_t> image;
  if (ReadOldImage(controller, image) != 0) return -2;
  if (!ConvertImageToTables(image, m_Family)) return 1;
  if (m_Family >= kFirstTailedFamily) {
    const uint8_t code = OldImageStripeCode(image);
    for (LogicalDriveRecord &drive : m_LogicalDrives)
      if (drive.span_count != 0) drive.stripe_code = code;
  }
  return 0;
}

bool CServerConnection::ConvertImageToTables(std::span<const uint8_t> image, int family) {
  if (family < 0 || family > 3) return false;
  return common::ImageToTables(Tables(), image, *kLayouts[family].tables, m_TargetsPerChannel, m_MaxSpans);
}

} // namespace san
