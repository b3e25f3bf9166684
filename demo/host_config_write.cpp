// kiv2cl-config-write <port> <user> show|write|expand: signs on to kivserv
// on 127.0.0.1:<port> through kiv2cl's server link (the password comes from
// KIVSERV_PASSWORD) and works on internal controller 0:
//   show    prints its configuration as the connection's tables read it;
//   write   clears it and writes a RAID 5 of 1 GB on each of 0:0-0:2,
//           write-back with a 32 KB stripe, and the hot spare 1:0, then says
//           whether it reads back equal;
//   expand  adds drive 0:3 to the array of logical drive 0 online (ZOVA).
// Boxes the link would show are printed.
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "clients/common/engine/config_stream.h"
#include "clients/host/link/config_model.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/platform/sockets.h"
#include "demo/printed_boxes.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace {

// Counted in 512-byte blocks, as every size here is: 2097152 / 2048 = 1024 MB.
constexpr uint32_t kPiece = 2097152;   // 1 GB on each drive
constexpr uint32_t kTargets = 16;      // the scenario's targets per channel
// About 34732 MB (71132944 / 2048). Context gives every slot this same figure, whatever drive is
// really there.
constexpr uint32_t kUsable = 71132944; // a scenario drive's usable blocks

// A fixed server list for the link: index 0 is the loopback address in network byte order, any
// other index gives 0. State and system name updates are dropped, so nothing may rely on reading
// them back.
class OneServer : public host::CGlobalStatus {
public:
  size_t GetServerCount() const override { return 1; }
  uint32_t GetServerAddress(size_t i) const override { return i == 0 ? htonl(INADDR_LOOPBACK) : 0; }
  void SetServerState(size_t, int) override {}
  void SetServerSystemName(size_t, const std::string &) override {}
  uint8_t GetServerLoginIndex(size_t) const override { return 0; }
};

// Bit 0x80 is the write-back flag, not part of the level, so it is masked off first: 0x85 gives 5,
// "RAID 5".
const char *RaidName(uint8_t raid) {
  switch (raid & 0x7F) {
  case 0: return "RAID 0";
  case 1: return "RAID 1";
  case 3: return "RAID 3";
  case 5: return "RAID 5";
  case 6: return "RAID 0+1";
  case 7: return "JBOD";
  default: return "RAID ?";
  }
}

// The stripe size of logical drive number from its record, in KB (0: none).
uint32_t StripeKb(host::CServerConnection &link, uint16_t number) {
  // The reply lands in the link's shared m_Buffer and is decoded from kNcmdData on, before another
  // request can overwrite it. A failed request and an unreadable record both give 0.
  if (link.GetDevConfInfo(number) != 0) return 0;
  const auto record =
      common::stream::ReadRecord(std::span<const uint8_t>(link.m_Buffer).subspan(proto::kNcmdData), 0);
  return record ? host::CServerConnection::DecodeSizeCode(record->stripe_code) : 0;
}

void Show(host::CServerConnection &link) {
  if (link.ReadConfiguration(0) != 0) {
    std::printf("  the configuration could not be read\n");
    return;
  }
  std::printf("  %u configuration group(s), %u disk array(s), %u logical drive(s)\n", unsigned(link.m_ConfigGroupCount),
              link.m_DiskArrayCount, link.m_LogicalDriveCount);
  for (uint32_t a = 0; a < link.m_DiskArrayCount; ++a) {
    const auto &array = link.m_DiskArrays[a];
    std::printf("  array %u:", a);
    for (uint32_t m = 0; m < array.member_count; ++m)
      std::printf(" %u:%u", array.members[m].channel, array.members[m].target);
    std::printf("\n");
  }
  // The index is the logical drive's number, and numbers may have gaps, so the whole table is
  // walked and entries without spans are skipped instead of stopping at the first.
  for (uint16_t n = 0; n < host::kMaxLogicalDrives; ++n) {
    const auto &drive = link.m_LogicalDrives[n];
    if (drive.span_count == 0) continue;
    std::printf("  logical drive %u: %s%s, %u drives, %u MB over them, stripe %u KB\n", n, RaidName(drive.raid),
                (drive.raid & 0x80) ? " write-back" : "", unsigned(drive.member_count), drive.size / 2048,
                StripeKb(link, n));
  }
  for (uint32_t s = 0; s < link.m_HotSpareCount; ++s)
    std::printf("  hot spare %u:%u\n", link.m_HotSpares[s].m_Channel, link.m_HotSpares[s].m_Target);
}

// The part of the write context both operations share; Write adds its plan and its spare to it.
host::ConfigWriteContext Context(int mode) {
  host::ConfigWriteContext context;
  context.wizard_mode = mode;
  context.targets_per_channel = kTargets;
  context.usable_sizes.assign(host::kMaxSlots, kUsable);
  return context;
}

// Replaces the whole configuration: what the controller held is cleared before the new one is
// written. Returns 0 only if the read-back matches.
int Write(host::CServerConnection &link) {
  if (link.ReadConfiguration(0) != 0 || link.LockController(1) != 1) return 1;
  // The result is kept rather than returned at once, so that a failed clear skips the write but
  // still reaches UnlockController.
  int result = link.ClearAllGroups();
  auto model = std::make_unique<host::ConfigModel>();
  model->count = 1;
  host::ModelLogicalDrive &d = model->drives[0];
  d.number = 0;
  // RAID 5 with the write-back bit: 0x80 | 5.
  d.raid = 0x85;
  d.drive_count = 3;
  for (uint8_t c = 0; c < 3; ++c) {
    d.columns[c].span_count = 1;
    d.columns[c].rows[0] = host::ModelRow{0, c, {}, 0, kPiece};
  }
  host::ConfigWriteContext context = Context(host::kWizardNewManual);
  context.plan[0].number = 0;
  // Three pieces raw, 6291456 blocks or 3072 MB; RAID 5 spends one piece on parity, which leaves
  // two, 2048 MB.
  context.plan[0].raw_size = 3 * kPiece;
  context.plan[0].logical_size = 2 * kPiece;
  context.plan[0].stripe_kb = 32;
  context.plan[0].cache_line_kb = 8;
  // A slot is channel * kTargets + target, so 1:0 is 1 * 16 + 0 = 16.
  context.spares.push_back({kTargets, true}); // 1:0
  if (result == 0) result = link.ApplyConfigurationOperation(*model, 0, context);
  link.UnlockController(1);
  if (result != 0) {
    std::printf("  the write was refused (%d)\n", result);
    return 1;
  }
  auto back = std::make_unique<host::ConfigModel>();
  if (link.ReadConfiguration(0) != 0) return 1;
  link.FillConfigModel(*back);
  // The stripe size is asked of the controller separately, and the spare is compared by count.
  // StripeKb comes last, so its request is sent only when the rest agrees.
  const bool equal = back->count == 1 && back->drives[0] == d && link.m_HotSpareCount == 1 && StripeKb(link, 0) == 32;
  std::printf("  RAID 5 on 0:0-0:2 with the hot spare 1:0 written; it reads back %s\n",
              equal ? "equal, stripe size included" : "DIFFERENT");
  return equal ? 0 : 1;
}

int Expand(host::CServerConnection &link) {
  if (link.ReadConfiguration(0) != 0) return 1;
  host::ExpandArrayInfo info;
  info.added_count = 1;
  info.added_slots[0] = 3; // 0:3
  // Needs the tables just read: an array of three members gives 3 + 1 = 4.
  info.resulting_count = uint32_t(link.m_LogicalDrives[0].member_count) + 1;
  info.last_logical_drive = 0;
  const int result = link.WriteNewConfigurationCmd(0, info, Context(host::kWizardExpandArray));
  // A result of 0 means the expansion was accepted; nothing here waits for it to finish.
  std::printf("  expansion of logical drive 0's array by 0:3 %s\n", result == 0 ? "started" : "refused");
  return result == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 4 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... kiv2cl-config-write <port> <user> show|write|expand\n");
    return 2;
  }
  if (plat::LoadSocketLibrary() != 0) return 1;
  demo::PrintedBoxes boxes;
  OneServer servers;
  host::CClientApp &app = host::TheApp();
  // The application keeps plain pointers to these two locals, so they must outlive all use of the
  // link.
  app.m_Interaction = &boxes;
  app.m_GlobalStatus = &servers;
  app.m_DataPort = uint16_t(std::atoi(argv[1]));
  app.m_UserNames = {argv[2]};
  app.m_Passwords = {password};
  host::CServerConnection &link = app.Link();
  if (link.Login(argv[2], password) != 0) {
    std::printf("%s: sign-on refused\n", argv[2]);
    return 1;
  }
  // Bit 0 counts only when bit 1 is set: 3 gives 1, while 2 and 1 give 0. It must be read before
  // the next request refills m_Buffer.
  app.m_Administrator = (link.m_Buffer[10] & 2) ? link.m_Buffer[10] & 1 : 0;
  if (link.GetControllerInfoNew(0) != 0) {
    std::printf("controller 0 does not answer\n");
    return 1;
  }
  // Controller 0 is inside the host: the new interface.
  app.m_CurrentController = 0;
  link.m_NewInterface = 1;
  link.m_ConfigKind = host::kConfigNew;
  // Still the reply of GetControllerInfoNew, high byte at 29 and low byte at 28: 6 and 9 make
  // 0x609, which the strict comparison below does not count as newer.
  link.m_FirmwareNumber = uint32_t(link.m_Buffer[29]) << 8 | link.m_Buffer[28];
  link.m_TargetsPerChannel = kTargets;
  link.m_NewerThan609 = link.m_FirmwareNumber > 0x609;
  link.SetLockState();
  int status = 0;
  if (std::strcmp(argv[3], "show") == 0) Show(link);
  else if (std::strcmp(argv[3], "write") == 0) status = Write(link);
  else if (std::strcmp(argv[3], "expand") == 0) status = Expand(link);
  else status = 2;
  // The commands return their status instead of exiting, so an unknown command (status 2) and a
  // failed one also disconnect.
  link.Disconnect();
  return status;
}
