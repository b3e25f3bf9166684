/*
 * Sends the requests that surround a configuration write and picks the answers out of the link's
 * reply buffer. Parameter replies are read from proto::kNcmdData on, server replies from just
 * behind their header. The buffer belongs to the link and is filled again by later requests, so a
 * value needed across two requests is copied out first. Failures do not travel as error codes:
 * they become none, 0, a skipped slot or a missing start in the count.
 */
#include "clients/san/link/commit_steps.h"

#include <cstdio>

#include "clients/san/link/link_texts.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"
#include "protocol/kivs_hdr.h"

namespace san {
namespace {

constexpr uint8_t kTopologyBits = 0x70;
constexpr size_t kParamTopology = 13;     // new interface: the parameter block's topology byte
constexpr size_t kOldParamTopology = 36;  // older: the 64-byte record's topology byte
constexpr size_t kParamStripeCode = 6;    // the logical-device parameters' stripe code
constexpr size_t kReplyData = proto::kKivsHdrSize; // a server reply's data after its header
constexpr size_t kStatsRead = 8, kStatsWrite = 16; // counters in the statistics data
constexpr uint8_t kSysdevInitStart = 37;  // KIVS_SYSDEV_INITSTART
constexpr int kPlannedDrives = 32;
constexpr uint32_t kIoWaitMs = 1000;

} // namespace

std::optional<uint8_t> ReadTopologyBits(CServerConnection &link, uint8_t controller,
                                        const std::array<uint8_t, 64> *old_record) {
  // Here old_record is not looked at and may be null. The bits stay in their place in the byte:
  // 0x35 gives 0x30, not 3.
  if (link.m_NewInterface) {
    if (link.GetControllerParameter(controller) != 0) return std::nullopt;
    return uint8_t(link.m_Buffer[proto::kNcmdData + kParamTopology] & kTopologyBits);
  }
  if (!old_record) return std::nullopt;
  return uint8_t((*old_record)[kOldParamTopology] & kTopologyBits);
}

// A size code of 8 comes back as 2^6 = 64 KB.
uint32_t ReadAppliedStripeSize(CServerConnection &link, uint8_t controller) {
  if (link.GetLogDevParameter(controller, 0) != 0) return 0;
  // The byte is a size code, 2^(code - 2) KB, as the controller window reads it.
  return CServerConnection::DecodeSizeCode(link.m_Buffer[proto::kNcmdData + kParamStripeCode]);
}

void CheckDevicesAfterCommit(CServerConnection &link, const ControllerDescription &d, uint8_t controller) {
  bool rescan = false;
  // The break further down leaves just the target loop, so the remaining channels are still asked.
  for (int c = 0; c < d.ChannelCount; ++c)
    for (int t = 0; t < d.TargetsPerChannel; ++t) {
      if (link.GetPhysDeviceInfo(controller, uint8_t(c), uint8_t(t), 0) != 0) continue;
      const bool answered = link.m_Buffer[kReplyData] != 0;
      const bool listed = d.DeviceInfoTable[size_t(d.SlotOf(c, t)) % kMaxDevices].present != 0;
      if (answered == listed) {
        rescan = true;
        break; // the next channel
      }
    }
  if (rescan) link.ScanDevices();
}

int StartMarkedInitializations(CServerConnection &link, const LogicalDriveTable &planned, uint8_t controller) {
  int accepted = 0;
  bool told = false;
  for (int i = 0; i < kPlannedDrives; ++i) {
    const LogicalDriveEntry &e = planned[size_t(i)];
    // A logical_size of 0 marks an unused table entry, so gaps in the table are passed over rather
    // than ending the walk.
    if (e.logical_size == 0 || e.initialise == 0) continue;
    if (link.SendSimpleRequest(controller, uint8_t(e.number), kSysdevInitStart) == 0) {
      ++accepted;
      continue;
    }
    // A refusal is told once; the other drives are still started.
    if (told) continue;
    told = true;
    // The 16-bit status wins; the error byte is shown when the status is 0. Status 0 with error
    // byte 5 is shown as 0x5.
    const uint16_t status = proto::get_u16le(&link.m_Buffer[proto::kKhStatus]);
    const uint32_t code = status ? status : link.m_Buffer[proto::kKhError];
    char text[96];
    std::snprintf(text, sizeof text, texts::kServerError, code);
    // Without an interaction interface a refusal shows solely in the lower count returned.
    if (plat::Interaction *ui = link.Context().interaction) {
      plat::BoxRequest box;
      box.text = text;
      box.icon = plat::BoxIcon::Error;
      ui->ShowBox(box);
    }
  }
  return accepted;
}

int IsIoActive(CServerConnection &link, uint8_t controller, plat::Clock &clock) {
  if (link.GetCtlPhysDevStats(controller) != 0) return 0;
  const uint32_t reads = proto::get_u32le(&link.m_Buffer[kReplyData + kStatsRead]);
  const uint32_t writes = proto::get_u32le(&link.m_Buffer[kReplyData + kStatsWrite]);
  // Both counters are held in locals by now, because the second request overwrites the buffer they
  // came from.
  clock.SleepMs(kIoWaitMs);
  if (link.GetCtlPhysDevStats(controller) != 0) return 0;
  // Tested for a difference, not for growth, so a counter that wraps past 32 bits still counts as
  // movement.
  return proto::get_u32le(&link.m_Buffer[kReplyData + kStatsRead]) != reads ||
                 proto::get_u32le(&link.m_Buffer[kReplyData + kStatsWrite]) != writes
             ? 1
             : 0;
}

} // namespace san
