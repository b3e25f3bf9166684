/*
 * Classifies enclosures by their inquiry text, reads their configuration, judges fan and power
 * words, and asks external controllers for their environment status. The kind number from
 * enclosure_kind steers both enclosure_config and the failed-unit tests, so all of them must agree
 * on its meaning. enclosure_config takes a descriptor of its own and gives it back, while
 * kiv_gesscan_start reuses the caller's for one controller after another.
 */
#include "driver/enclosure.h"

#include <cstring>

#include "driver/ctl_ops.h"
#include "driver/ctl_table.h"
#include "driver/dbg_log.h"

namespace kiv {

namespace {

constexpr uint8_t kGetEnvStatus = 215;
constexpr size_t kProductAt = 8; // product id within the 28-byte identity

// SCSI commands of the enclosure configuration reads.
constexpr uint8_t kScrConfigOpcode = 0x08;   // 6-byte read of the SCR enclosure's configuration
constexpr uint8_t kScrConfigLength = 16;
constexpr uint8_t kReadBuffer = 0x3C;        // SCSI READ BUFFER (10)
constexpr uint8_t kSafTeReadMode = 0x01;     // with the LUN in bits 5-7
constexpr uint32_t kSafTeConfigLength = 2044;

bool matches(const uint8_t *bytes, const char *pattern, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (pattern[i] != '?' && bytes[i] != uint8_t(pattern[i])) return false;
  return true;
}

uint32_t two_bit_failed(uint32_t status, uint8_t units) {
  // A 32-bit word holds 16 two-bit fields, so the cap keeps the shift below 32. Status 0x24 reads
  // 0, 1, 2 for units 0 to 2: failed with 3 units, not with 2.
  for (uint8_t u = 0; u < units && u < 16; ++u)
    if (((status >> (2 * u)) & 0x3) == 2) return 1;
  return 0;
}

} // namespace

uint8_t enclosure_kind(const proto::InquiryId &id, std::span<const uint8_t> inquiry44) {
  if (matches(&id[kProductAt], "CR6-RAID", 8)) return 1;
  if (matches(&id[kProductAt], "SCR??1?", 7)) return 2;
  if (inquiry44.size() >= 6 && matches(inquiry44.data(), "SAF-TE", 6)) return 3;
  return 0;
}

std::array<uint8_t, 6> enclosure_config(CtlEntry &ctl, uint8_t kind, uint8_t channel, uint8_t target, uint8_t lun) {
  if (kind == 1) return {2, 3, 0, 6, 0, 0};
  std::array<uint8_t, 6> config{};
  if (kind != 2 && kind != 3) return config;
  CmdDesc *d = desc_take_buffer(true);
  if (!d) return config;
  d->route.channel = channel;
  d->route.target = target;
  d->route.lun = lun;
  auto &cdb = d->block.cdb;
  if (kind == 2) {
    d->block.cdb_len = 6;
    cdb[0] = kScrConfigOpcode;
    cdb[1] = uint8_t(lun << 5);
    cdb[4] = kScrConfigLength;
    d->block.transfer_len = kScrConfigLength;
  } else {
    d->block.cdb_len = 10;
    cdb[0] = kReadBuffer;
    cdb[1] = uint8_t(lun << 5 | kSafTeReadMode);
    // 2044 is 0x0007FC, so bytes 6 to 8 become 00, 07, FC.
    cdb[6] = uint8_t(kSafTeConfigLength >> 16); // allocation length, big-endian (SPC)
    cdb[7] = uint8_t(kSafTeConfigLength >> 8);
    cdb[8] = uint8_t(kSafTeConfigLength);
    d->block.transfer_len = uint16_t(kSafTeConfigLength);
  }
  const uint32_t rc = kiv_send_scdb(ctl, *d);
  if (rc == 0 && d->status == 0 && kind == 3) {
    // SAF-TE enclosure configuration: fans, supplies, slots, door lock,
    // sensors, alarm (SAF-TE 1.00, Read Enclosure Configuration).
    const uint8_t *c = d->area;
    // A reply of 2, 1, 8, 0, 3, 1 becomes 2, 1, 3, 8, 0, 1: sensors move ahead of slots and door
    // lock.
    config = {c[0], c[1], c[4], c[2], c[3], c[5]};
  } else if (rc != 0 || d->status != 0) {
    dbg_pr(DBG_INIT, "enclosure config ctl %u (%u,%u,%u): send 0x%x status 0x%x", unsigned(ctl.number), channel,
           target, lun, unsigned(rc), unsigned(d->status));
  }
  // Reached after success and failure alike. Reply bytes must be copied out before this, since the
  // descriptor is no longer ours afterwards.
  desc_give(d);
  return config;
}

uint32_t kiv_findfailedFan(uint32_t status, uint8_t units, uint8_t kind) {
  if (kind == 2 || kind == 3) return two_bit_failed(status, units);
  return status != 0;
}

uint32_t kiv_findfailedPSU(uint32_t status, uint8_t units, uint8_t kind) { return kiv_findfailedFan(status, units, kind); }

void kiv_gesscan_start(CmdDesc &d) {
  for (uint8_t n = 0, count = ctl_count(); n < count; ++n) {
    CtlEntry *ctl = kiv_find_ctp_given_ctlnum(n);
    if (!ctl) continue;
    const CtlEntry e = ctl_copy(*ctl);
    // The limit itself is excluded: 1122 is 4 x 256 + 98, so firmware 4.98 is skipped and 4.99 is
    // asked.
    if (!is_external_type(e.type_code) || e.fw_version <= kEnvStatusFirmware) continue;
    // The descriptor may still hold the previous controller's command, so area, block and status
    // are set afresh each time.
    desc_clear_area(d);
    ndcmd_block(d, kGetEnvStatus);
    d.mailbox[22] = 6;
    d.status = 0;
    if (kiv_ndcmd(*ctl, d) != 0) {
      dbg_pr(DBG_INIT, "kiv_gesscan_start: ctl %u: env status could not be sent", unsigned(n));
      return;
    }
  }
}

} // namespace kiv
