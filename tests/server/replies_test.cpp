// The information replies built from recorded driver records, byte for
// byte against the layouts (test data), through the handlers with a
// scripted driver that answers the record.
#include <gtest/gtest.h>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/qrc_codes.h"
#include "server/handlers.h"
#include "server/info_replies.h"
#include "tests/server/reply_layouts.h"
#include "tests/server/scripted_driver.h"

namespace kivserv::test {
namespace {

using namespace proto;

// The reply as the loop sends it: kh_Cmd with bit 7 and kh_Length set.
Bytes as_sent(Bytes reply) {
  reply[kKhCmd] |= 0x80;
  // The length comes from what the handler returned, so a reply of the wrong size reaches
  // first_difference() with its real size, and the sizes are compared there first.
  put_u32le(reply.data(), uint32_t(reply.size()));
  return reply;
}

// The table names the handler to run, so the command byte does not select it: the 36 row sends
// command 35, because it shares the layout of 35.
TEST(HandlerReplies, RecordsMapByteForByte) {
  struct Case {
    const char *what;
    Handler handler;
    uint32_t code;
    const Layout &layout;
    uint8_t flags = 0;
  };
  const Case cases[] = {
      {"2 controller", h_controller_info, QRCIOC_GET_CONTROLLER_INFO, controller_info_layout()},
      {"47 controller", h_controller_info_new, QRCIOC_GET_CONTROLLER_INFO, controller_info_new_layout()},
      {"3 old", h_physdev_info, QRCIOC_GETPHYSDEVSTAT, physdev_info_layout_old()},
      {"4 logical", h_logdev_info, QRCIOC_GETLOGDEVSTAT, logdev_info_layout()},
      {"5 stats", h_physdev_stats, QRCIOC_GETPHYSDEVSTAT, physdev_stats_layout()},
      {"6 stats", h_logdev_stats, QRCIOC_GETLOGDEVSTAT, logdev_stats_layout()},
      {"22 version", h_driver_version, QRCIOC_GET_DRIVER_VERSION, driver_version_layout()},
      {"24 events", h_event_count, QRCIOC_GETEVENTCOUNT, event_count_layout()},
      {"42 bad blocks", h_badblock_count, QRCIOC_GETBADBLOCKCOUNT, badblock_count_layout()},
      {"44 senses", h_reqsense_count, QRCIOC_GETREQSENSECOUNT, reqsense_count_layout()},
      {"34 sums", h_ctl_sysdev_stats, QRCIOC_GETCTLSYSDEVSTAT, logdev_sums_layout()},
      {"35 sums", h_ctl_physdev_stats, QRCIOC_GETCTLPHYSDEVSTAT, physdev_sums_layout()},
      {"36 sums", h_chan_physdev_stats, QRCIOC_GETCHANPHYSDEVSTAT, physdev_sums_layout()},
  };
  for (const Case &c : cases) {
    // The 16-byte request checks that reply bytes without a row are zero, the full-length one that
    // they keep the request's fill. For command 24 (reply length 44, one row for bytes 16-19),
    // bytes 20-43 must be 0 in the first case and 0xEE in the second.
    for (size_t request_size : {size_t(16), size_t(c.layout.length)}) {
      HandlerBench b;
      Bytes record = patterned(qrc_record_size(c.code));
      b.driver.on(c.code, answer_with(record));
      // A longer request keeps the client's bytes wherever the reply names none.
      Bytes request = make_request(c.layout.cmd, request_size, 0xEE);
      // Four different address values, so that a handler which swaps or loses one shows in the
      // comparison.
      request[kKhCtl] = 1, request[kKhChn] = 2, request[kKhTgt] = 3, request[kKhLun] = 4;
      // expected_reply() wants status 0 and as_sent() does not write that field, so the request
      // starts with 0 there.
      put_u16le(&request[kKhStatus], 0);
      Bytes reply = as_sent(b.run(c.handler, request));
      Bytes want = expected_reply(c.layout, record, request);
      // The version reply carries 21 in the controller byte although the request addressed 1. A
      // row can only copy or zero bytes, so the constant is patched in here.
      if (c.layout.cmd == KIVS_GET_DRIVER_VERSION) want[kKhCtl] = 21;
      EXPECT_EQ(first_difference(reply, want), "") << c.what << ", request of " << request_size;
    }
  }
}

TEST(HandlerReplies, RingEntriesByNumber) {
  struct Case {
    const char *what;
    Handler handler;
    uint32_t code;
    const Layout &layout;
    // Status for a request of the wrong length; the three commands each have their own.
    uint16_t wrong_length;
  };
  const Case cases[] = {
      {"25 event", h_event_info, QRCIOC_GETEVENT, event_packet_layout(), 0xF1DB},
      {"43 bad block", h_badblock_info, QRCIOC_GETBADBLOCK, badblock_info_layout(), 0xF1DC},
      {"45 request sense", h_reqsense_info, QRCIOC_GETREQSENSE, reqsense_info_layout(), 0xF1DD},
  };
  for (const Case &c : cases) {
    HandlerBench b;
    // 32 bytes reach the last record byte these layouts read (28 + 4 for the event, 16 + 16 for
    // the request sense).
    Bytes record = patterned(32, 5);
    b.driver.on(c.code, answer_with(record));
    Bytes request = make_request(c.layout.cmd, c.layout.length, 0xEE);
    put_u32le(&request[16], 0x01020304);
    Bytes reply = as_sent(b.run(c.handler, request));
    EXPECT_EQ(first_difference(reply, expected_reply(c.layout, record, request)), "") << c.what;
    // This is the record as the handler passed it in, not the answer: the pattern with seed 5 has
    // 33, 40, 47, 54 in bytes 4-7, which would read 0x362F2821. Four different bytes in the number
    // also expose a wrong byte order.
    EXPECT_EQ(get_u32le(&b.driver.of(c.code).at(0).record[4]), 0x01020304u) << c.what;
    // Only the exact length is taken; nothing reaches the driver otherwise.
    for (size_t length : {c.layout.length - 1, c.layout.length + 1}) {
      Bytes r = b.run(c.handler, make_request(c.layout.cmd, length));
      ASSERT_EQ(r.size(), 16u) << c.what;
      EXPECT_EQ(get_u16le(&r[kKhStatus]), c.wrong_length) << c.what;
    }
    // The one call is from the first request. The check has to come before the next run, which
    // does reach the driver.
    EXPECT_EQ(b.driver.calls.size(), 1u) << c.what;
    // A number the ring does not hold: its status, bare.
    b.driver.on(c.code, answer_with({}, 0xF082));
    Bytes r = b.run(c.handler, request);
    ASSERT_EQ(r.size(), 16u) << c.what;
    EXPECT_EQ(get_u16le(&r[kKhStatus]), 0xF082) << c.what;
  }
}

TEST(HandlerReplies, RequestsCarryTheHeaderAddress) {
  HandlerBench b;
  b.driver.on(QRCIOC_GETPHYSDEVSTAT, answer_with(patterned(256)));
  b.driver.on(QRCIOC_GETLOGDEVSTAT, answer_with(patterned(128)));
  b.driver.on(QRCIOC_GETCHANPHYSDEVSTAT, answer_with(patterned(64)));
  Bytes req = make_request(KIVS_GET_PHYS_DEVICE_INFO);
  req[8] = 1, req[9] = 2, req[10] = 3, req[11] = 4;
  b.run(h_physdev_info, req);
  // Only the command byte changes between the runs, so the three handlers get the same address and
  // the records differ only by how each handler places it.
  req[4] = KIVS_GET_LOG_DEVICE_INFO;
  b.run(h_logdev_info, req);
  req[4] = KIVS_GET_CHAN_PHYSDEV_STATS;
  b.run(h_chan_physdev_stats, req);
  ASSERT_EQ(b.driver.calls.size(), 3u);
  EXPECT_EQ(Bytes(b.driver.calls[0].record.begin() + 8, b.driver.calls[0].record.begin() + 12), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(b.driver.calls[1].record[8], 1);  // controller
  EXPECT_EQ(b.driver.calls[1].record[9], 4);  // logical drive from byte 11
  EXPECT_EQ(b.driver.calls[2].record[4], 1);  // controller
  EXPECT_EQ(b.driver.calls[2].record[5], 2);  // channel
}

// For block sizes 512 to 4096 the result is kb * 1024 / block_size, so 1000 * 1024 / 4096 = 250.
// Block size 0 gives 0, and 1500 gives the KB count 1000 unchanged, where a plain division would
// give 682.
TEST(HandlerReplies, NewInterfaceSizeInDeviceBlocks) {
  struct Case {
    uint32_t kb, block_size, blocks;
  };
  const Case cases[] = {
      {1000, 512, 2000}, {1000, 1024, 1000}, {1000, 4096, 250}, {1000, 2048, 500}, {1000, 0, 0}, {1000, 1500, 1000},
  };
  for (const Case &c : cases) {
    HandlerBench b;
    Bytes record = patterned(256);
    // Record bytes 72 and 140 are also copied by rows, to reply bytes 60 and 96, so both must be
    // set before the record goes to the driver and to expected_reply().
    put_u32le(&record[72], c.block_size);
    put_u32le(&record[140], c.kb);
    b.driver.on(QRCIOC_GETPHYSDEVSTAT, answer_with(record));
    Bytes req = make_request(KIVS_GET_PHYS_DEVICE_INFO);
    // This flag selects the new layout; the command code stays 3.
    req[kKhFlags] = kKivsFlagNewInterface;
    Bytes reply = as_sent(b.run(h_physdev_info, req));
    Bytes want = expected_reply(physdev_info_layout_new(), record, req);
    // No row covers bytes 64-67, so up to here they hold only the padded request.
    put_u32le(&want[64], c.blocks);
    EXPECT_EQ(first_difference(reply, want), "") << "block size " << c.block_size;
  }
}

TEST(HandlerReplies, DriverStatusIsABareReply) {
  HandlerBench b;
  b.driver.on(QRCIOC_GET_CONTROLLER_INFO, answer_with({}, 0xF11C));
  Bytes reply = b.run(h_controller_info_new, make_request(KIVS_GET_CONTROLLER_INFO_NEW));
  ASSERT_EQ(reply.size(), 16u);
  EXPECT_EQ(get_u16le(&reply[kKhStatus]), 0xF11C);
  // Unscripted codes are answered 0xF224, as the daemon answers what it does not serve yet.
  reply = b.run(h_physdev_stats, make_request(KIVS_GET_PHYS_DEVICE_STATS));
  ASSERT_EQ(reply.size(), 16u);
  EXPECT_EQ(get_u16le(&reply[kKhStatus]), 0xF224);
}

TEST(HandlerReplies, ControllerListAndServerInformation) {
  struct Case {
    uint8_t platform;
    // Expected kh_Chn of the list reply: the platform number for 6 and 9, 0 for the other
    // platforms tried.
    uint8_t list_byte9;
    std::string_view name;
  };
  const Case cases[] = {{17, 0, "Linux"}, {6, 6, "NT"}, {9, 9, "Vines"}, {14, 0, ""}, {0, 0, ""}, {21, 0, "WinXP"},
                        {24, 0, ""}};
  for (const Case &c : cases) {
    HandlerBench b;
    b.conn.driver_version.platform = c.platform;
    // Controllers 0 and 2 answer.
    b.driver.on(QRCIOC_GET_CONTROLLER_INFO, [](std::span<uint8_t> rec, std::span<uint8_t>) -> uint32_t {
      uint8_t n = rec[4];
      // The comma expression writes the status into the first four record bytes and returns the
      // same value.
      if (n != 0 && n != 2) return put_u32le(rec.data(), 0xF11C), 0xF11C;
      put_u32le(&rec[80], 0x1000u + n);
      return 0;
    });
    Bytes list = b.run(h_controller_list, make_request(KIVS_GET_CONTROLLER_LIST));
    // All 32 numbers must be asked: the failure of controller 1 may not end the search, or 2 would
    // be missed. Checked before h_server_info runs, so the count is the list's alone.
    EXPECT_EQ(b.driver.count(QRCIOC_GET_CONTROLLER_INFO), 32u);
    // 16 header bytes and 4 for each of the two controllers found.
    ASSERT_EQ(list.size(), 24u);
    EXPECT_EQ(list[kKhCtl], 2);
    EXPECT_EQ(list[kKhChn], c.list_byte9) << int(c.platform);
    EXPECT_EQ(get_u32le(&list[16]), 0x1000u);
    // Entries are packed, so controller 2 takes the second slot.
    EXPECT_EQ(get_u32le(&list[20]), 0x1002u);

    Bytes info = b.run(h_server_info, make_request(KIVS_GET_SERVER_INFO));
    // The controller entries start at byte 112 here: 112 + 2 * 4 = 120.
    ASSERT_EQ(info.size(), 120u);
    EXPECT_EQ(info[kKhCtl], 2);
    // Unlike the list reply, this stays 0 for platforms 6 and 9 too.
    EXPECT_EQ(info[kKhChn], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&info[16])), c.name) << int(c.platform);
    EXPECT_EQ(get_u32le(&info[112]), 0x1000u);
    EXPECT_EQ(get_u32le(&info[116]), 0x1002u);
  }
}

} // namespace
} // namespace kivserv::test
