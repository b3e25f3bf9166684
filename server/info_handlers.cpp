// Information commands: controller lists and information, device
// information and statistics, statistics sums and the driver version.
#include <vector>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "server/command_table.h"
#include "server/driver_calls.h"
#include "server/handlers.h"
#include "server/info_replies.h"

namespace kivserv {

namespace {

using namespace proto;

// Controller numbers asked for by the lists.
constexpr uint8_t kMaxControllers = 32;

// The state words (info bytes 80-83) of every controller that answers.
std::vector<uint32_t> controller_words(Connection &conn) {
  // Controllers whose request fails are skipped, so a position in the result is not a controller
  // number: if only 0 and 2 answer, the second word belongs to controller 2. With no answers the
  // list is empty and the callers still reply with success.
  std::vector<uint32_t> words;
  ControllerInfoRecord info;
  for (uint8_t ctl = 0; ctl < kMaxControllers; ++ctl)
    if (read_controller_info(conn, ctl, info) == 0) words.push_back(get_u32le(&info[kInfoStateWord]));
  return words;
}

// Serves commands 2 and 47, which differ only in the reply layout chosen by extended; the driver
// request is the same.
uint32_t controller_info(Connection &conn, bool extended) {
  ControllerInfoRecord info;
  if (uint32_t st = read_controller_info(conn, conn.msg()[kKhCtl], info)) return status_reply(conn, uint16_t(st));
  return ok_reply(conn, controller_info_reply(message(conn), info, extended));
}

// A physical-device record for the header's address, then its reply.
template <typename Build> uint32_t physdev_reply(Connection &conn, Build build) {
  // build runs only after a successful request, so it can rely on a filled record. It writes the
  // reply into the message buffer and returns the reply's length, which becomes the handler's
  // result.
  PhysDevRecord rec;
  if (uint32_t st = physdev_request(conn, QRCIOC_GETPHYSDEVSTAT, header_address(conn), rec))
    return status_reply(conn, uint16_t(st));
  return ok_reply(conn, build(rec));
}

// A logical-drive record for the header's controller (byte 8) and drive
// (byte 11), then its reply.
template <typename Build> uint32_t logdev_reply(Connection &conn, Build build) {
  LogDevRecord rec;
  const uint8_t *m = conn.msg();
  // The drive number is header byte 11 exactly as sent, with no bit masked off.
  if (uint32_t st = logdev_request(conn, QRCIOC_GETLOGDEVSTAT, m[kKhCtl], m[kKhLun], rec))
    return status_reply(conn, uint16_t(st));
  return ok_reply(conn, build(rec));
}

// A statistics-sum request: controller in record byte 4; the channel form
// takes the channel in byte 5.
uint32_t sums(Connection &conn, uint32_t code, bool physical) {
  // One record type serves the three sum requests. It starts zeroed, so for the two
  // controller-wide codes byte 5 goes out as 0.
  CtlStatRecord rec{};
  rec[4] = conn.msg()[kKhCtl];
  if (code == QRCIOC_GETCHANPHYSDEVSTAT) rec[5] = conn.msg()[kKhChn];
  if (uint32_t st = driver_request(conn, code, rec)) return status_reply(conn, uint16_t(st));
  // physical must agree with code, because the two kinds of sums keep their counters at different
  // offsets and nothing in the record tells them apart.
  return ok_reply(conn, physical ? physdev_sums_reply(message(conn), rec) : logdev_sums_reply(message(conn), rec));
}

} // namespace

uint32_t ok_reply(Connection &conn, uint32_t length) {
  // Clears only the 16-bit status; the rest of the header stays as the client sent it or as the
  // reply builder set it.
  put_u16le(conn.msg() + kKhStatus, 0);
  return length;
}

uint32_t h_controller_list(Connection &conn) {
  std::vector<uint32_t> words = controller_words(conn);
  // The platform comes from the driver version kept in the connection, so no further driver
  // request is needed here.
  return ok_reply(conn, controller_list_reply(message(conn), words, conn.driver_version.platform));
}

// Collects the same words as h_controller_list; the reply differs in placing an operating-system
// name ahead of them.
uint32_t h_server_info(Connection &conn) {
  std::vector<uint32_t> words = controller_words(conn);
  return ok_reply(conn, server_info_reply(message(conn), words, conn.driver_version.platform));
}

uint32_t h_controller_info(Connection &conn) { return controller_info(conn, false); }
uint32_t h_controller_info_new(Connection &conn) { return controller_info(conn, true); }

uint32_t h_physdev_info(Connection &conn) {
  const bool new_iface = new_interface(conn);
  // Capturing by reference is fine here, since physdev_reply calls the lambda before it returns
  // and does not keep it.
  return physdev_reply(conn, [&](const PhysDevRecord &r) { return physdev_info_reply(message(conn), r, new_iface); });
}

uint32_t h_physdev_stats(Connection &conn) {
  return physdev_reply(conn, [&](const PhysDevRecord &r) { return physdev_stats_reply(message(conn), r); });
}

uint32_t h_logdev_info(Connection &conn) {
  return logdev_reply(conn, [&](const LogDevRecord &r) { return logdev_info_reply(message(conn), r); });
}

uint32_t h_logdev_stats(Connection &conn) {
  return logdev_reply(conn, [&](const LogDevRecord &r) { return logdev_stats_reply(message(conn), r); });
}

// The logical-drive sums are the only ones that use the false layout; both physical-device codes
// share the other.
uint32_t h_ctl_sysdev_stats(Connection &conn) { return sums(conn, QRCIOC_GETCTLSYSDEVSTAT, false); }
uint32_t h_ctl_physdev_stats(Connection &conn) { return sums(conn, QRCIOC_GETCTLPHYSDEVSTAT, true); }
uint32_t h_chan_physdev_stats(Connection &conn) { return sums(conn, QRCIOC_GETCHANPHYSDEVSTAT, true); }

uint32_t h_driver_version(Connection &conn) {
  // The request names no controller, so the record goes out all zero.
  RecordOf<QRCIOC_GET_DRIVER_VERSION> rec{};
  if (uint32_t st = driver_request(conn, QRCIOC_GET_DRIVER_VERSION, rec)) return status_reply(conn, uint16_t(st));
  return ok_reply(conn, driver_version_reply(message(conn), rec));
}

} // namespace kivserv
