// kivctl-list <port>: through vxllib, asks kivdrvd on 127.0.0.1:<port> to
// scan its controllers (QRCIOC_BUSCAN) and prints the controller table
// (number, name, type, firmware, partner, path), reads each controller's
// information with a new-interface command (QRCIOC_USER_NCMD), and prints
// the events the discovery added.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "protocol/passthru_records.h"
#include "protocol/ring_records.h"
#include "demo/demo_links.h"
#include "vxllib/vxllib.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The record is sized for the request code and zeroed, so fields a caller does not set go out as
// 0. Pass the same code here and to vxl_ioctl. Replies come back in the same buffer, so each
// request starts with a new record.
Bytes record(uint32_t code) { return Bytes(proto::qrc_record_size(code), 0); }

void print_event(const proto::EventInfo &e) {
  time_t when = time_t(e.ei_Time);
  char stamp[32];
  // Only the local time of day is printed, so events from different days can show the same stamp.
  strftime(stamp, sizeof stamp, "%H:%M:%S", localtime(&when));
  printf("  event %u at %s: %u %s, controller %u, channel %u, target %u, LUN %u, detail %u %u %u %u, word 0x%08X\n",
         e.ei_SeqNo, stamp, e.ei_EventCode, vxl::vxl_eventname(e.ei_EventCode), e.ei_ControllerNo, e.ei_ChannelNo,
         e.ei_TargetID, e.ei_LunID, e.ei_Data[0], e.ei_Data[1], e.ei_Data[2], e.ei_Data[3], e.ei_Spec);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: kivctl-list <port>\n");
    return 2;
  }
  int fd = demo::open_driver_link("kivctl-list", argv[1]);
  if (fd < 0) return 1;

  Bytes r = record(proto::QRCIOC_BUSCAN);
  // The scan comes before the table and the event count are read, so both include what it
  // discovers. Its status is printed even when it ends the run.
  uint32_t status = vxl::vxl_ioctl(fd, proto::QRCIOC_BUSCAN, r.data());
  printf("%s: %s\n", vxl::vxl_ioctlname(proto::QRCIOC_BUSCAN), demo::status_text(status));
  if (status) return 1;

  r = record(proto::QRCIOC_GETSYSINFO);
  vxl::vxl_ioctl(fd, proto::QRCIOC_GETSYSINFO, r.data());
  proto::Tka t;
  proto::decode_fields(std::span<const uint8_t>(r), t);
  printf("%u controllers (%u internal, %u external)\n", t.tka_Controllers, t.tka_QRCControllers, t.tka_OSControllers);
  printf("  no  name              type  firmware     partner  path\n");
  for (uint8_t n = 0; n < t.tka_Controllers; ++n) {
    r = record(proto::QRCIOC_GET_CONTROLLER_INFO);
    r[4] = n;
    // A controller that cannot be read gets a row with its status text, and the loop goes on to
    // the next number.
    if ((status = vxl::vxl_ioctl(fd, proto::QRCIOC_GET_CONTROLLER_INFO, r.data())) != 0) {
      printf("  %2u  %s\n", n, demo::status_text(status));
      continue;
    }
    proto::ControllerInfo c;
    proto::decode_fields(std::span<const uint8_t>(r), c);
    // The name is a fixed-size array that may be filled without a terminator, so strnlen keeps the
    // read inside it.
    std::string name(c.name.data(), strnlen(c.name.data(), c.name.size()));
    char firmware[24], partner[8];
    // The minor number is padded to two digits: 5, 2, 0 and 14 give "5.02-0-14".
    snprintf(firmware, sizeof firmware, "%u.%02u-%u-%u", c.fw_major, c.fw_minor, c.fw_turn, c.fw_build);
    // Partner 255 prints as "-"; that format has no conversion, so the extra argument is ignored.
    snprintf(partner, sizeof partner, c.partner == 255 ? "-" : "%u", c.partner);
    printf("  %2u  %-16s  %4u  %-11s  %-7s  %s %u:%u:%u\n", n, name.c_str(), c.type_code, firmware, partner,
           c.bus_type == 6 ? "scsi" : "pci", c.host_controller, c.channel, c.target);
  }

  printf("each controller's own information (%s, sub-opcode 1):\n", vxl::vxl_ioctlname(proto::QRCIOC_USER_NCMD));
  for (uint8_t n = 0; n < t.tka_Controllers; ++n) {
    r = record(proto::QRCIOC_USER_NCMD);
    // This request takes the controller number in byte 8, whereas QRCIOC_GET_CONTROLLER_INFO takes
    // it in byte 4.
    r[8] = n;
    r[13] = proto::kDirFromDevice;
    // The command bytes start at offset 36 of the record, so these two land in bytes 38 and 57;
    // the second is the sub-opcode named in the heading.
    r[36 + 2] = 0x20;
    r[36 + 21] = 1;
    Bytes info(1024);
    // The buffer length goes both into the record and to vxl_ioctl, so the two must agree. 1024 is
    // stored low byte first, as 00 04 00 00.
    proto::put_u32le(&r[4], uint32_t(info.size()));
    status = vxl::vxl_ioctl(fd, proto::QRCIOC_USER_NCMD, r.data(), info.data(), info.size());
    // The model takes at most 16 bytes from offset 0x20 and stops at a zero byte; the padding
    // spaces are cut off next.
    std::string model(reinterpret_cast<const char *>(&info[0x20]), strnlen(reinterpret_cast<const char *>(&info[0x20]), 16));
    while (!model.empty() && model.back() == ' ') model.pop_back();
    // Two results are shown: the request's own status, and the command status from bytes 14 and 15
    // of the returned record.
    printf("  controller %u: %s, command status 0x%04X, type %u, model \"%s\", %u channels\n", n, demo::status_text(status),
           proto::get_u16le(&r[14]), info[2], model.c_str(), info[0xB0]);
  }

  r = record(proto::QRCIOC_GETEVENTCOUNT);
  vxl::vxl_ioctl(fd, proto::QRCIOC_GETEVENTCOUNT, r.data());
  uint32_t count = proto::get_u32le(&r[4]);
  printf("%u events:\n", count);
  // The count is read once, so events added while this loop runs are not printed. A count of 3
  // asks for numbers 0, 1 and 2.
  for (uint32_t seq = 0; seq < count; ++seq) {
    r = record(proto::QRCIOC_GETEVENT);
    proto::put_u32le(&r[4], seq);
    if ((status = vxl::vxl_ioctl(fd, proto::QRCIOC_GETEVENT, r.data())) != 0) {
      printf("  event %u: %s\n", seq, demo::status_text(status));
      continue;
    }
    proto::EventInfo e;
    proto::decode_fields(std::span<const uint8_t>(r), e);
    print_event(e);
  }

  vxl::kivdevclose(fd);
  return 0;
}
