// kivdev-list <port> <list|show|wait|trace> [seconds]: through vxllib, talks to
// kivdrvd on 127.0.0.1:<port>.
//   list   asks for a bus scan and prints each controller's physical devices
//          (QRCIOC_GETPHYSDEVINFOVALID walk) and logical drives
//          (QRCIOC_GETLOGDEVINFOVALID walk) with their statistics;
//   show   the same without the bus scan (the tables as the monitor keeps them);
//   wait   sets the monitor interval to 1 s, lets the first ticks pass and
//          waits (QRCIOC_GETEVENTWAIT) for the next event, printing it and
//          how long it took;
//   trace  enables the performance trace and prints page 0 in hex.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "protocol/devtable_records.h"
#include "protocol/perf_records.h"
#include "protocol/ring_records.h"
#include "demo/demo_links.h"
#include "vxllib/vxllib.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes record(uint32_t code) { return Bytes(proto::qrc_record_size(code), 0); }

template <typename R> R decoded(const Bytes &b) {
  R r;
  proto::decode_fields(std::span<const uint8_t>(b), r);
  return r;
}

proto::Tka sysinfo(int fd) {
  Bytes r = record(proto::QRCIOC_GETSYSINFO);
  vxl::vxl_ioctl(fd, proto::QRCIOC_GETSYSINFO, r.data());
  return decoded<proto::Tka>(r);
}

std::string text(const uint8_t *p, size_t n) {
  std::string s(reinterpret_cast<const char *>(p), n);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

int list(int fd, bool scan) {
  Bytes r = record(proto::QRCIOC_BUSCAN);
  if (uint32_t s = scan ? vxl::vxl_ioctl(fd, proto::QRCIOC_BUSCAN, r.data()) : 0) {
    printf("QRCIOC_BUSCAN: %s\n", vxl::vxl_errtext(s));
    return 1;
  }
  const proto::Tka t = sysinfo(fd);
  printf("%u controllers, %u physical devices, %u logical drives\n", t.tka_Controllers, t.tka_PhysDevs, t.tka_LogDevs);
  for (uint8_t c = 0; c < t.tka_Controllers; ++c) {
    printf("controller %u\n", c);
    // Each walk starts at address 0 and asks for the next address after
    // every answer; it ends at the first status.
    Bytes p = record(proto::QRCIOC_GETPHYSDEVINFOVALID);
    p[8] = c;
    while (vxl::vxl_ioctl(fd, proto::QRCIOC_GETPHYSDEVINFOVALID, p.data()) == 0 && p[8] == c) {
      auto d = decoded<proto::PhysDevStat>(p);
      printf("  device %u:%u:%u  type %2u  %-8s %-16s %-4s  %9u KB  state 0x%02x  reads %u (%u KB)  writes %u (%u KB)\n",
             d.channel, d.target, d.lun, d.dev_type, text(d.inquiry_id.data(), 8).c_str(),
             text(d.inquiry_id.data() + 8, 16).c_str(), text(d.inquiry_id.data() + 24, 4).c_str(), d.size_kb,
             d.dev_state, d.reads, d.read_kb, d.writes, d.write_kb);
      if (++p[11] == 0 && ++p[10] == 0) ++p[9]; // the next address
    }
    Bytes l = record(proto::QRCIOC_GETLOGDEVINFOVALID);
    l[8] = c;
    while (vxl::vxl_ioctl(fd, proto::QRCIOC_GETLOGDEVINFOVALID, l.data()) == 0 && l[8] == c) {
      auto d = decoded<proto::LogDevStat>(l);
      printf("  logical drive %u  RAID %u  %9u KB  state 0x%02x  reads %u (%u KB, %u KB from cache)  writes %u (%u KB)\n",
             d.logdev, d.raid_level & 0x7F, d.size_kb, d.dev_state, d.reads, d.read_kb, d.read_hit_kb, d.writes,
             d.write_kb);
      if (++l[9] == 0) break;
    }
  }
  return 0;
}

int wait_event(int fd, int seconds) {
  Bytes r = record(proto::QRCIOC_SETTRACEINTERVAL);
  proto::put_u32le(&r[4], 1);
  vxl::vxl_ioctl(fd, proto::QRCIOC_SETTRACEINTERVAL, r.data());
  // The events the controllers logged before start-up come with the first
  // ticks: wait for the second health pass to end before taking the number.
  for (int i = 0; i < 300; ++i) {
    const proto::Tka t = sysinfo(fd);
    if (t.tka_HealthPasses >= 2 && !t.tka_NewEventScanning) break;
    usleep(50000);
  }
  const uint32_t next = sysinfo(fd).tka_events;
  printf("waiting for event %u (monitor interval 1 s)\n", next);
  fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    r = record(proto::QRCIOC_GETEVENTWAIT);
    proto::put_u32le(&r[4], next);
    const uint32_t s = vxl::vxl_ioctl(fd, proto::QRCIOC_GETEVENTWAIT, r.data());
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (s == 0) {
      auto e = decoded<proto::EventInfo>(r);
      printf("event %u after %.2f s: %u %s, controller %u, channel %u, target %u, LUN %u\n", e.ei_SeqNo, took,
             e.ei_EventCode, vxl::vxl_eventname(e.ei_EventCode), e.ei_ControllerNo, e.ei_ChannelNo, e.ei_TargetID,
             e.ei_LunID);
      return 0;
    }
    if (took >= seconds) {
      printf("no event within %d s: %s\n", seconds, vxl::vxl_errtext(s));
      return 1;
    }
  }
}

int trace_page(int fd) {
  Bytes r = record(proto::QRCIOC_ENABLEALLPERFTRACE);
  if (uint32_t s = vxl::vxl_ioctl(fd, proto::QRCIOC_ENABLEALLPERFTRACE, r.data(), nullptr, 0)) {
    printf("QRCIOC_ENABLEALLPERFTRACE: %s\n", vxl::vxl_errtext(s));
    return 1;
  }
  Bytes data(4096);
  r = record(proto::QRCIOC_FIRSTPERFTRACEDATA);
  proto::put_u32le(&r[4], uint32_t(data.size()));
  if (uint32_t s = vxl::vxl_ioctl(fd, proto::QRCIOC_FIRSTPERFTRACEDATA, r.data(), data.data(), data.size())) {
    printf("QRCIOC_FIRSTPERFTRACEDATA: %s\n", vxl::vxl_errtext(s));
    return 1;
  }
  auto info = decoded<proto::PerfTraceInfo>(r);
  printf("trace page %u, %u bytes (page being filled: %u)\n", info.page_no, info.data_size, info.last_page_no);
  for (size_t at = 0; at < info.data_size && at < data.size(); at += 16) {
    printf("  %04zx ", at);
    for (size_t i = at; i < at + 16 && i < info.data_size; ++i) printf(" %02x", data[i]);
    printf("\n");
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  const char *usage = "usage: kivdev-list <port> <list|show|wait|trace> [seconds]\n";
  const bool known = argc >= 3 && (!strcmp(argv[2], "list") || !strcmp(argv[2], "show") ||
                                   !strcmp(argv[2], "wait") || !strcmp(argv[2], "trace"));
  if (argc >= 3 && !known) fprintf(stderr, "kivdev-list: unknown request '%s'\n", argv[2]);
  if (!known || argc > 4 || (argc == 4 && strcmp(argv[2], "wait") != 0)) {
    fputs(usage, stderr);
    return 2;
  }
  long seconds = 30;
  if (argc == 4 && !demo::read_number(argv[3], 1, 86400, seconds)) {
    fprintf(stderr, "kivdev-list: '%s' is not a number of seconds (1 to 86400)\n%s", argv[3], usage);
    return 2;
  }
  int fd = demo::open_driver_link("kivdev-list", argv[1]);
  if (fd < 0) return 1;
  int rc = 2;
  if (!strcmp(argv[2], "list")) rc = list(fd, true);
  else if (!strcmp(argv[2], "show")) rc = list(fd, false);
  else if (!strcmp(argv[2], "wait")) rc = wait_event(fd, int(seconds));
  else if (!strcmp(argv[2], "trace")) rc = trace_page(fd);
  vxl::kivdevclose(fd);
  return rc;
}
