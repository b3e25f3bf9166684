/*
 * Packs the sub-code, parameters and transfer length of a 64-byte mailbox into a 10-byte CDB, and
 * unpacks them again. Both directions ask paramMap for the byte pairs of the sub-code and copy
 * along them in opposite senses, so a table entry changed for one changes the other too. No state
 * is kept between calls.
 */
#include "platform/ncmd_cdb.h"

#include "protocol/bytes.h"

#include <algorithm>
#include <initializer_list>

namespace host {

namespace {

// Which mailbox byte fills which CDB byte, for one sub-code.
struct ParamMap {
  uint8_t count = 0;
  uint8_t cdb[6] = {};
  uint8_t mailbox[6] = {};
  bool replacesLength = false;  // sub-code 12: bytes 7-8 carry parameters
};

// Each pair reads {CDB byte, mailbox byte}. A list may hold at most six pairs, the size of both
// arrays.
ParamMap pairs(std::initializer_list<std::pair<uint8_t, uint8_t>> list, bool replacesLength = false) {
  ParamMap m;
  for (auto [c, b] : list) {
    m.cdb[m.count] = c;
    m.mailbox[m.count++] = b;
  }
  m.replacesLength = replacesLength;
  return m;
}

bool among(uint8_t code, std::initializer_list<uint8_t> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// selector: mailbox byte 22, which picks the layout of sub-code 148. Every
// sub-code not listed (146 and 147 pausing a device, 224 the bad data table
// among them) carries no parameters in this form.
ParamMap paramMap(uint8_t sub, uint8_t selector) {
  if (among(sub, {3, 13, 134, 135, 136, 137, 138, 139, 141, 193, 196, 198, 203, 206, 207})) return pairs({{3, 17}, {4, 16}});
  if (among(sub, {5, 15, 155, 197, 200, 201})) return pairs({{3, 18}, {4, 17}});
  if (sub == 12) return pairs({{3, 25}, {4, 26}, {5, 27}, {6, 28}, {7, 29}, {8, 30}}, true);
  if (sub == 21) return pairs({{3, 17}, {4, 16}, {5, 23}, {6, 22}});
  if (among(sub, {25, 26, 27, 216})) return pairs({{3, 22}, {4, 23}});
  if (among(sub, {44, 130, 140, 202})) return pairs({{3, 17}, {4, 16}, {5, 22}});
  if (among(sub, {112, 129, 204, 215})) return pairs({{3, 22}});
  if (sub == 113) return pairs({{3, 22}, {4, 23}, {5, 24}});
  if (sub == 144) return pairs({{6, 22}});
  // Mailbox byte 22 lands in CDB byte 5 in both layouts, so the decoder can read the selector
  // before it knows which layout applies.
  if (sub == 148) return selector == 0 ? pairs({{3, 18}, {4, 17}, {5, 22}}) : pairs({{3, 17}, {4, 16}, {5, 22}});
  if (among(sub, {173, 174})) return pairs({{3, 22}, {4, 23}, {5, 24}, {6, 25}});
  if (among(sub, {211, 212})) return pairs({{4, 22}, {5, 23}});
  return {};
}

} // namespace

std::array<uint8_t, 10> encodeNcmdCdb(std::span<uint8_t, kMailboxSize> mailbox, uint32_t length) {
  std::array<uint8_t, 10> cdb{};
  uint8_t sub = mailbox[kMbSubCode];
  cdb[0] = kNcmdCdbOpcode;
  cdb[2] = sub;
  // Must come before the table is applied: for sub-code 12, mailbox bytes 29 and 30 then overwrite
  // these two bytes.
  proto::put_u16be(&cdb[7], uint16_t(length));
  if (sub == 161 && mailbox[16] == 1) {
    cdb[0] = kOldCmdCdbOpcode;
    cdb[2] = 0xD4;
    mailbox[16] = 0;
    return cdb;
  }
  ParamMap m = paramMap(sub, mailbox[22]);
  // Sub-code 5, for example, puts mailbox byte 18 in CDB byte 3 and byte 17 in CDB byte 4.
  for (uint8_t i = 0; i < m.count; ++i) cdb[m.cdb[i]] = mailbox[m.mailbox[i]];
  return cdb;
}

void decodeNcmdCdb(std::span<const uint8_t, 10> cdb, std::span<uint8_t, kMailboxSize> mailbox) {
  std::fill(mailbox.begin(), mailbox.end(), 0);
  uint8_t sub = cdb[2];
  mailbox[kMbOpcode] = 0x20;
  mailbox[kMbSubCode] = sub;
  // Sub-code 148 keeps its selector in CDB byte 5.
  ParamMap m = paramMap(sub, sub == 148 ? cdb[5] : 0);
  for (uint8_t i = 0; i < m.count; ++i) mailbox[m.mailbox[i]] = cdb[m.cdb[i]];
  // For sub-code 12 the loop has already returned bytes 7-8 to mailbox bytes 29 and 30, so they
  // are not read as a length.
  uint32_t length = m.replacesLength ? 0 : proto::get_u16be(&cdb[7]);
  proto::put_u32le(&mailbox[kMbTransferSize], length);
}

} // namespace host
