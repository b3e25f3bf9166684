// Long operations (13, 18, 19, 37-39) and the scans and resets (12, 26-33,
// 40) with a scripted driver: the searches, the replies and the statuses.
#include <gtest/gtest.h>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_status.h"
#include "protocol/qrc_codes.h"
#include "server/handlers.h"
#include "server/longop_search.h"
#include "tests/server/scripted_driver.h"

namespace kivserv::test {
namespace {

using namespace proto;
namespace st = proto::status;

// One scripted logical drive. Size and position count 512-byte blocks, since page_of writes that
// block size. The position is how far the operation has come, and with flags 0 the drive is idle.
struct Drive {
  uint16_t number;
  uint8_t flags = 0; // bit 0 check, 1 rebuild, 3 initialisation, 4 expansion
  uint32_t size = 1000;
  uint32_t position = 0;
};

// Lays a drive out as the page the search code decodes: flags in byte 9, number at 12, block size
// at 34, size at 40. The position goes into four 64-bit slots, so a test expects the same progress
// whichever slot is read for an operation.
LogDevPage page_of(const Drive &d) {
  LogDevPage p{};
  p[9] = d.flags;
  put_u16le(&p[12], d.number);
  put_u16le(&p[34], 512);
  put_u32le(&p[40], d.size);
  for (size_t at : {144, 152, 168, 176}) put_u64le(&p[at], d.position);
  return p;
}

// A controller's logical drives: each ask answers the first drive at or
// after the number (or fails), and is noted.
AskLogDev controller_of(std::vector<Drive> drives, std::vector<uint16_t> &asked) {
  // The drives are copied into the callback, but the list of asked numbers is held by reference
  // and must outlive it. The first match wins, so the drives must be listed in ascending order.
  return [drives, &asked](uint16_t n, LogDevPage &page) {
    asked.push_back(n);
    for (const Drive &d : drives)
      if (d.number >= n) return page = page_of(d), true;
    return false;
  };
}

// Each case fixes the result and also the exact sequence of numbers asked, which shows where a
// pass ends, where it wraps to 0 and that the answered drive's number plus one is asked next.
TEST(LongOperationSearch, WrapsAndStopsBeforeTheStart) {
  const std::vector<Drive> five = {{0}, {1}, {2, 0x02, 1000, 400}, {3}, {4}};
  struct Case {
    const char *what;
    std::vector<Drive> drives;
    uint8_t start;
    // Empty when the search must find nothing; the operation field is then not compared.
    std::optional<uint16_t> found;
    uint8_t operation;
    std::vector<uint16_t> asked;
  };
  // From 5 the first ask fails, so the search wraps and meets drive 2 after 0 and 1. From 3 the
  // wrapped pass ends after asking 1, so busy drive 2 stays unfound. With drives 1 and 6 the
  // answer to 0 is drive 1, so the next ask is 2. A start of 127 causes no ask of its own: the
  // first number asked is 0.
  const Case cases[] = {
      {"from 5, drive 2 rebuilds", five, 5, 2, kOpRebuild, {5, 0, 1, 2}},
      {"from 3, the wrapped search stops before 2", five, 3, std::nullopt, 0, {3, 4, 5, 0, 1}},
      {"from 0", five, 0, 2, kOpRebuild, {0, 1, 2}},
      {"gaps are skipped", {{1}, {6, 0x01}}, 0, 6, kOpConsistencyCheck, {0, 2}},
      {"rebuild before check", {{4, 0x03}}, 0, 4, kOpRebuild, {0}},
      {"expansion", {{4, 0x10}}, 4, 4, kOpExpansion, {4}},
      {"initialisation is not reported", {{4, 0x08}}, 0, std::nullopt, 0, {0, 5}},
      {"a drive beyond 31 ends the pass", {{40, 0x02}}, 0, std::nullopt, 0, {0}},
      {"the start is cut to the drives", {{20, 0x02}}, 127, 20, kOpRebuild, {0}},
  };
  for (const Case &c : cases) {
    std::vector<uint16_t> asked;
    auto op = find_long_operation(c.start, controller_of(c.drives, asked));
    // Must stop the test on a mismatch, because the block below dereferences the expected drive
    // whenever a result came back.
    ASSERT_EQ(op.has_value(), c.found.has_value()) << c.what;
    if (op) {
      EXPECT_EQ(op->drive, *c.found) << c.what;
      EXPECT_EQ(op->operation, c.operation) << c.what;
    }
    EXPECT_EQ(asked, c.asked) << c.what;
  }
}

// Guards against an endless loop: a pass must end when the answered drive is below the number
// asked.
TEST(LongOperationSearch, AControllerThatDoesNotAdvanceEndsThePass) {
  std::vector<uint16_t> asked;
  // Answers drive 0, whatever is asked.
  AskLogDev stuck = [&](uint16_t n, LogDevPage &page) {
    asked.push_back(n);
    page = page_of(Drive{0});
    return true;
  };
  EXPECT_FALSE(find_long_operation(5, stuck));
  // Drive 0 is below 5, so the first pass ends at once. The wrapped pass accepts it for 0, asks 1,
  // gets drive 0 again and ends.
  EXPECT_EQ(asked, (std::vector<uint16_t>{5, 0, 1}));
}

// 5000 blocks less a position of 1200 leaves 3800. A page with no operation flag gives no
// operation at all, not one with zero remaining.
TEST(LongOperationSearch, RemainingIsSizeLessPosition) {
  auto op = page_operation(page_of(Drive{7, 0x02, 5000, 1200}));
  ASSERT_TRUE(op);
  EXPECT_EQ(op->size, 5000u);
  EXPECT_EQ(op->remaining, 3800u);
  EXPECT_FALSE(page_operation(page_of(Drive{7})));
}

// Answers QRCIOC_USER_NCMD sub-opcode 3 from the drives.
ScriptedDriver::Answer ncmd_drives(std::vector<Drive> drives) {
  // Plays the controller behind the pass-through request. The command starts at record byte 36 and
  // carries the drive number in its bytes 16-17; as in controller_of, the first drive at or after
  // that number answers.
  return [drives](std::span<uint8_t> rec, std::span<uint8_t> data) -> uint32_t {
    uint16_t n = get_u16le(&rec[36 + 16]);
    for (const Drive &d : drives)
      if (d.number >= n) {
        LogDevPage p = page_of(d);
        // Copies no more than the caller's buffer holds, so a handler may ask for less than the
        // whole page.
        std::copy(p.begin(), p.begin() + std::min(p.size(), data.size()), data.begin());
        return 0;
      }
    // No drive is left: the command status in the record says so while the request itself still
    // returns 0. Handlers have to check both.
    put_u16le(&rec[14], 0x8124);
    return 0;
  };
}

// The new interface searches the drive pages, the old one sends a single command; both must fill
// the same reply bytes: drive in the header, size at 16, remaining at 20 and operation at 24.
TEST(LongOperationStatus, RepliesOnBothInterfaces) {
  HandlerBench b;
  b.driver.on(QRCIOC_USER_NCMD, ncmd_drives({{0}, {1}, {2, 0x01, 8000, 3000}}));
  Bytes req = make_request(KIVS_GET_REBUILD_STATUS, 32, 0xEE);
  // The drive byte of the header is the start of the search: 1 is idle, so the next ask finds
  // drive 2 with its consistency check.
  req[kKhFlags] = kNew, req[kKhCtl] = 1, req[kKhLun] = 1;
  Bytes r = b.run(h_rebuild_status, req);
  ASSERT_EQ(r.size(), 32u);
  EXPECT_EQ(get_u16le(&r[kKhStatus]), 0);
  EXPECT_EQ(r[kKhLun], 2);
  EXPECT_EQ(get_u32le(&r[16]), 8000u);
  // Remaining, not done: 8000 - 3000 = 5000 blocks.
  EXPECT_EQ(get_u32le(&r[20]), 5000u);
  EXPECT_EQ(r[24], kOpConsistencyCheck);
  // The request was filled with 0xEE, so zeros here prove that the handler clears the tail rather
  // than echoing what the client sent.
  EXPECT_EQ(Bytes(r.begin() + 25, r.end()), Bytes(7, 0));
  EXPECT_EQ(b.driver.of(QRCIOC_USER_NCMD).at(0).record[8], 1);

  // Nothing runs: 0xF099.
  HandlerBench none;
  none.driver.on(QRCIOC_USER_NCMD, ncmd_drives({{0}, {1}}));
  EXPECT_EQ(get_u16le(&none.run(h_rebuild_status, req)[kKhStatus]), st::kNoOperationActive);

  // Old interface: opcode 0x0C's 12 bytes; operation 0 takes info byte 69.
  for (uint8_t op : {uint8_t(2), uint8_t(0)}) {
    HandlerBench old;
    // Drive 3, the operation, then two little-endian words from byte 4: 0x2710 = 10000 for the
    // size and 0x03E8 = 1000 for the remaining count.
    Bytes data = {3, op, 0, 0, 0x10, 0x27, 0, 0, 0xE8, 0x03, 0, 0};
    old.driver.on(QRCIOC_USER_CMD, answer_with(Bytes(32), 0, data));
    Bytes info(260);
    info[69] = 4;
    old.driver.on(QRCIOC_GET_CONTROLLER_INFO, answer_with(info));
    // Dropping the new-interface flag in the same request is what leads the handler to the old
    // command.
    req[kKhFlags] = 0;
    r = old.run(h_rebuild_status, req);
    ASSERT_EQ(r.size(), 32u);
    EXPECT_EQ(r[kKhLun], 3);
    EXPECT_EQ(get_u32le(&r[16]), 10000u);
    EXPECT_EQ(get_u32le(&r[20]), 1000u);
    EXPECT_EQ(r[24], op ? op : 4);
    EXPECT_EQ(old.driver.of(QRCIOC_USER_CMD).at(0).record[16], 0x0C);
    EXPECT_EQ(get_u32le(&old.driver.of(QRCIOC_USER_CMD).at(0).record[4]), 12u);
  }
  // A refused old command is answered like an idle controller, although the request to the driver
  // itself succeeded.
  HandlerBench refused;
  refused.driver.on(QRCIOC_USER_CMD, [](std::span<uint8_t> rec, std::span<uint8_t>) {
    put_u16le(&rec[14], 0x0105);
    return 0u;
  });
  EXPECT_EQ(get_u16le(&refused.run(h_rebuild_status, req)[kKhStatus]), st::kNoOperationActive);
}

// The two interfaces keep the rate in different places, so the scripted data holds 77 for the new
// and 55 for the old; the rate in the reply tells which one was read.
TEST(LongOperationStatus, RebuildRate) {
  Bytes page(1024);
  page[448] = 77;
  Bytes old_data(128);
  old_data[84] = 55;
  struct Case {
    const char *what;
    Handler handler;
    uint8_t flags;
    uint16_t command_status;
    uint16_t want;
    uint8_t rate;
  };
  const Case cases[] = {
      {"18 new", h_get_rebuild_rate, kNew, 0, 0, 77},
      {"18 new refused", h_get_rebuild_rate, kNew, 0x8104, st::kGetRateFailed, 0},
      {"18 old", h_get_rebuild_rate, 0, 0, 0, 55},
      {"18 old refused", h_get_rebuild_rate, 0, 0x0104, st::kRateNotOfferedOld, 0},
      {"19 new", h_set_rebuild_rate, kNew, 0, st::kSetRateNewIface, 0},
      {"19 old", h_set_rebuild_rate, 0, 0, 0, 55},
      {"19 old refused", h_set_rebuild_rate, 0, 0x0104, st::kRateNotOfferedOld, 0},
  };
  for (const Case &c : cases) {
    HandlerBench b;
    auto answer = [&](const Bytes &data) {
      // Takes the data and status by value, because the driver keeps this answer after the
      // enclosing call has returned.
      return [data, s = c.command_status](std::span<uint8_t> rec, std::span<uint8_t> d) {
        std::copy(data.begin(), data.begin() + std::min(data.size(), d.size()), d.begin());
        // The copy above would leave old_data's first byte, 0, in a one-byte buffer. With 55
        // there, the reply must show the controller's rate and not the 90 requested.
        if (d.size() == 1) d[0] = 55; // 19: the controller's one byte
        put_u16le(&rec[14], s);
        return 0u;
      };
    };
    b.driver.on(QRCIOC_USER_NCMD, answer(page));
    b.driver.on(QRCIOC_USER_CMD, answer(old_data));
    Bytes req = make_request(c.handler == h_get_rebuild_rate ? 18 : 19, 32);
    req[kKhFlags] = c.flags;
    req[16] = 90;
    Bytes r = b.run(c.handler, req);
    EXPECT_EQ(get_u16le(&r[kKhStatus]), c.want) << c.what;
    // A refusal is the bare 16-byte header, so there is no rate byte to look at.
    if (c.want) {
      EXPECT_EQ(r.size(), 16u) << c.what;
      continue;
    }
    ASSERT_EQ(r.size(), 32u) << c.what;
    EXPECT_EQ(r[16], c.rate) << c.what;
  }
  // 19 sends the new rate in command byte 4 and takes one byte back.
  HandlerBench b;
  b.driver.on(QRCIOC_USER_CMD, answer_with(Bytes(32), 0, {66}));
  Bytes req = make_request(KIVS_SET_REBUILD_RATE, 32);
  req[16] = 90;
  b.run(h_set_rebuild_rate, req);
  auto sent = b.driver.of(QRCIOC_USER_CMD).at(0);
  EXPECT_EQ(sent.record[16], 0x1F);
  // Command bytes start at record byte 16, so command byte 4 lies at 20.
  EXPECT_EQ(sent.record[20], 90);
  EXPECT_EQ(sent.record[13], 1);
  EXPECT_EQ(get_u32le(&sent.record[4]), 1u);
}

// The handlers are called directly, so the command number in the request does not choose between
// them. The old interface copies three words out of the driver's record; the new one works through
// the pass-through command and the drive page.
TEST(Initialisation, OldAndNewInterface) {
  // Old: the driver's initialisation requests and their record words.
  for (auto [handler, code] : {std::pair{&h_init_start, QRCIOC_SYSDEVINITSTART},
                               std::pair{&h_init_stop, QRCIOC_SYSDEVINITSTOP},
                               std::pair{&h_init_status, QRCIOC_SYSDEVINITSTATUS}}) {
    HandlerBench b;
    Bytes rec(32);
    // Record words 8, 16 and 24 must land in reply bytes 16, 20 and 24; reply word 28 must be zero
    // although the request held 0xEE there.
    put_u32le(&rec[8], 512), put_u32le(&rec[16], 40000), put_u32le(&rec[24], 1000);
    b.driver.on(code, answer_with(rec));
    Bytes req = make_request(37, 32, 0xEE);
    req[kKhCtl] = 1, req[kKhLun] = 3;
    Bytes r = b.run(handler, req);
    ASSERT_EQ(r.size(), 32u);
    EXPECT_EQ(get_u32le(&r[16]), 512u);
    EXPECT_EQ(get_u32le(&r[20]), 40000u);
    EXPECT_EQ(get_u32le(&r[24]), 1000u);
    EXPECT_EQ(get_u32le(&r[28]), 0u);
    EXPECT_EQ(b.driver.calls.at(0).record[4], 1);
    EXPECT_EQ(b.driver.calls.at(0).record[5], 3);
  }

  struct Case {
    const char *what;
    Handler handler;
    uint8_t drive;
    std::vector<Drive> drives;
    uint16_t want;
  };
  // 0x83 must reach the controller as drive 3, with the top bit cut off. An ask for drive 3 may be
  // answered by drive 4, so the status handler has to compare numbers before it trusts the page; a
  // rebuild flag on the right drive still counts as not running.
  const Case cases[] = {
      {"37 new", h_init_start, 0x83, {{3}}, 0},
      {"38 new refused", h_init_stop, 3, {}, st::kInitStartStopFailed},
      {"39 running", h_init_status, 3, {{3, 0x08, 8000, 2000}}, 0},
      {"39 not running", h_init_status, 3, {{3, 0x02}}, st::kInitNotRunningNew},
      {"39 another drive", h_init_status, 3, {{4, 0x08}}, st::kInitOtherDrive},
      {"39 refused", h_init_status, 3, {}, st::kInitStatusFailed},
  };
  for (const Case &c : cases) {
    HandlerBench b;
    b.driver.on(QRCIOC_USER_NCMD, ncmd_drives(c.drives));
    Bytes req = make_request(39, 32, 0xEE);
    req[kKhFlags] = kNew, req[kKhCtl] = 1, req[kKhLun] = c.drive;
    Bytes r = b.run(c.handler, req);
    EXPECT_EQ(get_u16le(&r[kKhStatus]), c.want) << c.what;
    auto sent = b.driver.of(QRCIOC_USER_NCMD).at(0);
    EXPECT_EQ(get_u16le(&sent.record[36 + 16]), c.handler == h_init_status ? c.drive : (c.drive & 0x7F)) << c.what;
    if (c.want) {
      EXPECT_EQ(r.size(), 16u) << c.what;
      continue;
    }
    ASSERT_EQ(r.size(), 32u) << c.what;
    if (c.handler == h_init_status) {
      EXPECT_EQ(get_u32le(&r[16]), 512u);
      EXPECT_EQ(get_u32le(&r[20]), 4000u);  // blocks halved: KB
      // The part already done, unlike the rebuild status, which reports what remains: position
      // 2000 blocks of 512 bytes is 1000 KB, where the remainder would be 3000.
      EXPECT_EQ(get_u32le(&r[24]), 1000u);
    } else {
      EXPECT_EQ(sent.record[36 + 21], 134);
      EXPECT_EQ(Bytes(r.begin() + 16, r.end()), Bytes(16, 0));
    }
  }
}

// The type code in controller information byte 74 and the interface flag decide the way: a command
// to the controller, a driver request for a host adapter, or a refusal before anything is reset.
TEST(Resets, OneDevicesErrors) {
  struct Case {
    const char *what;
    uint8_t type_code, flags;
    uint16_t command_status;
    uint16_t want;
    uint32_t sent; // the request that did the reset, 0 for none
  };
  const Case cases[] = {
      {"old interface", 100, 0, 0, 0, QRCIOC_USER_CMD},
      {"old interface, refused", 100, 0, 0x0105, st::kErrorResetRefused, QRCIOC_USER_CMD},
      {"new interface", 20, kNew, 0, st::kErrorResetNewIface, 0},
      {"host adapter", 0x81, kNew, 0, 0, QRCIOC_RESETPHYSDEVSTAT},
  };
  for (const Case &c : cases) {
    HandlerBench b;
    Bytes info(260);
    info[74] = c.type_code;
    b.driver.on(QRCIOC_GET_CONTROLLER_INFO, answer_with(info));
    b.driver.on(QRCIOC_GETPHYSDEVSTAT, answer_with(Bytes(256)));
    b.driver.on(QRCIOC_RESETPHYSDEVSTAT, answer_with(Bytes(256)));
    b.driver.on(QRCIOC_USER_CMD, [s = c.command_status](std::span<uint8_t> rec, std::span<uint8_t>) {
      put_u16le(&rec[14], s);
      return 0u;
    });
    Bytes req = make_request(KIVS_RESET_PHYSDEV_ERRORS);
    req[kKhFlags] = c.flags, req[kKhCtl] = 1, req[kKhChn] = 2, req[kKhTgt] = 3;
    Bytes r = b.run(h_reset_physdev_errors, req);
    ASSERT_EQ(r.size(), 16u) << c.what;
    EXPECT_EQ(get_u16le(&r[kKhStatus]), c.want) << c.what;
    // Adding both kinds of reset shows that the handler sent just one of them, or none when it
    // refuses.
    EXPECT_EQ(b.driver.count(QRCIOC_USER_CMD) + b.driver.count(QRCIOC_RESETPHYSDEVSTAT), c.sent ? 1u : 0u) << c.what;
    if (c.sent == QRCIOC_USER_CMD) {
      auto sent = b.driver.of(QRCIOC_USER_CMD).at(0);
      EXPECT_EQ(sent.record[16], 0x10);
      // Channel and target follow in command bytes 2 and 3.
      EXPECT_EQ(sent.record[18], 2);
      EXPECT_EQ(sent.record[19], 3);
      EXPECT_EQ(sent.record[20], 0xFF);
    }
  }
}

// The walk takes four lookups: 0 is reset, 1 fails, 2 is reset, and 3 ends it. A refused reset
// must not end the walk either, it only changes the final status.
TEST(Resets, AllDevicesErrors) {
  // Index 1 fails and is skipped, index 3 is no longer valid: the walk stops.
  auto by_index = [](std::span<uint8_t> rec, std::span<uint8_t>) -> uint32_t {
    uint32_t i = get_u32le(&rec[4]);
    if (i == 1) return put_u32le(rec.data(), 0xF110), 0xF110;
    put_u32le(&rec[68], i < 3 ? 1 : 0);
    // The index doubles as the target number, so record byte 19 of each reset command tells which
    // device it was for.
    rec[8] = 0, rec[9] = 0, rec[10] = uint8_t(i);
    return 0;
  };
  for (bool one_refuses : {false, true}) {
    HandlerBench b;
    Bytes info(260);
    info[74] = 100;
    b.driver.on(QRCIOC_GET_CONTROLLER_INFO, answer_with(info));
    b.driver.on(QRCIOC_GETPHYSDEVSTATBYINX, by_index);
    b.driver.on(QRCIOC_GETPHYSDEVSTAT, answer_with(Bytes(256)));
    b.driver.on(QRCIOC_USER_CMD, [one_refuses](std::span<uint8_t> rec, std::span<uint8_t>) {
      // Only target 2 refuses. The lookup of index 3 still has to follow, which the count of four
      // checks in both rounds.
      put_u16le(&rec[14], one_refuses && rec[19] == 2 ? 0x0105 : 0);
      return 0u;
    });
    Bytes r = b.run(h_reset_all_physdev_errors, make_request(KIVS_RESET_ALLPHYSDEV_ERRORS));
    EXPECT_EQ(get_u16le(&r[kKhStatus]), one_refuses ? st::kSomeResetsFailed : 0);
    EXPECT_EQ(b.driver.count(QRCIOC_GETPHYSDEVSTATBYINX), 4u);
    auto resets = b.driver.of(QRCIOC_USER_CMD);
    ASSERT_EQ(resets.size(), 2u);
    EXPECT_EQ(resets[0].record[19], 0);
    EXPECT_EQ(resets[1].record[19], 2);
  }
}

TEST(Resets, StatisticsAndScans) {
  HandlerBench b;
  int prescans = 0;
  b.config.driver.prescan = [&](int) { return ++prescans, 0; };
  for (uint32_t code : {QRCIOC_RESETPHYSDEVSTAT, QRCIOC_RESETALLPHYSDEVSTAT, QRCIOC_RESETLOGDEVSTAT,
                        QRCIOC_RESETALLLOGDEVSTAT, QRCIOC_FORCEBUSCAN, QRCIOC_SYSDEVSCAN})
    b.driver.on(code, answer_with({}));
  // Logical drives by index: 0 and 1 exist, 2 does not.
  b.driver.on(QRCIOC_GETLOGDEVSTATBYINX, [](std::span<uint8_t> rec, std::span<uint8_t>) {
    put_u32le(&rec[32], get_u32le(&rec[4]) < 2 ? 1 : 0);
    return 0u;
  });
  Bytes req = make_request(0);
  req[kKhCtl] = 1, req[kKhChn] = 2, req[kKhTgt] = 3, req[kKhLun] = 4;
  struct Case {
    Handler handler;
    uint32_t code;
  };
  // Code 0 marks a handler that succeeds without asking the driver. For the reset of all logical
  // drive errors the last request is the index lookup itself, so no reset follows the walk.
  for (Case c : {Case{h_reset_physdev_stats, QRCIOC_RESETPHYSDEVSTAT},
                 Case{h_reset_all_physdev_stats, QRCIOC_RESETALLPHYSDEVSTAT},
                 Case{h_reset_sysdev_errors, 0}, Case{h_reset_all_sysdev_errors, QRCIOC_GETLOGDEVSTATBYINX},
                 Case{h_reset_sysdev_stats, QRCIOC_RESETLOGDEVSTAT},
                 Case{h_reset_all_sysdev_stats, QRCIOC_RESETALLLOGDEVSTAT},
                 Case{h_scan_devices, QRCIOC_FORCEBUSCAN}, Case{h_scan_sysdevs, QRCIOC_SYSDEVSCAN}}) {
    // Starts each handler with an empty list, so that the last call belongs to it alone.
    b.driver.calls.clear();
    Bytes r = b.run(c.handler, req);
    ASSERT_EQ(r.size(), 16u);
    EXPECT_EQ(get_u16le(&r[kKhStatus]), 0);
    if (c.code == 0) {
      EXPECT_TRUE(b.driver.calls.empty());
      continue;
    }
    ASSERT_FALSE(b.driver.calls.empty());
    EXPECT_EQ(b.driver.calls.back().code, c.code);
  }
  // One prescan over all eight handlers: the others must leave the adapter alone.
  EXPECT_EQ(prescans, 1);
  EXPECT_EQ(b.driver.count(QRCIOC_SYSDEVSCAN), 1u);
  // The address rides in the records.
  b.driver.calls.clear();
  b.run(h_reset_physdev_stats, req);
  b.run(h_reset_sysdev_stats, req);
  // Four different address values make a swapped byte visible. Physical devices take controller,
  // channel, target and LUN from record byte 8; logical drives take only controller and drive
  // number.
  EXPECT_EQ(Bytes(b.driver.calls[0].record.begin() + 8, b.driver.calls[0].record.begin() + 12), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(b.driver.calls[1].record[8], 1);
  EXPECT_EQ(b.driver.calls[1].record[9], 4);
  // A failing reset answers the driver's status.
  b.driver.on(QRCIOC_RESETALLLOGDEVSTAT, answer_with({}, 0xF224));
  EXPECT_EQ(get_u16le(&b.run(h_reset_all_sysdev_stats, req)[kKhStatus]), 0xF224);
}

} // namespace
} // namespace kivserv::test
