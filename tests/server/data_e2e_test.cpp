// Requests that carry data and requests that change the simulated host, as
// a client sends them through the kivserv program to the real kivdrvd: a
// client's own driver requests (46), the controller and device pass-through
// frames (48, 20), and the device commands whose effect the simulated
// host's control socket shows. What the server returns is compared with
// the same request sent straight through vxllib.
#include <gtest/gtest.h>

#include <cstring>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"
#include "protocol/kivs_status.h"
#include "protocol/status.h"
#include "protocol/qrc_codes.h"
#include "tests/server/handler_scenario.h"
#include "tests/server/reply_layouts.h"
#include "tests/server/served_host.h"

namespace kivserv::test {
namespace {

using namespace proto;
namespace st = proto::status;
using nlohmann::json;

// qrc_user_ncmd_s as kivserv fills it: data length 4, controller 8,
// direction 13, command status 14, residue 16, the 32-byte block at 36.
constexpr size_t kUncmdDataLength = 4, kUncmdController = 8, kUncmdDirection = 13, kUncmdCmdStatus = 14,
                 kUncmdResidue = 16, kUncmdBlock = 36;
// qrc_user_cdb_s: data length 4, address 12, direction 16, status 18, the
// device block at 20 (CDB at 30), transferred 22, sense 42, status byte 106.
constexpr size_t kUcdbDataLength = 4, kUcdbAddress = 12, kUcdbDirection = 16, kUcdbStatus = 18, kUcdbBlock = 20,
                 kUcdbSense = 42, kUcdbScsiStatus = 106;

constexpr uint8_t kSubGetControllerInfo = 1, kSubGetLogDevParameter = 206, kSubSetLogDevParameter = 207;
constexpr size_t kLogDevParameterSize = 16;
constexpr uint8_t kWriteBackBit = 0x10; // logical-drive parameter byte 7

Bytes ncmd_frame(uint8_t ctl, uint8_t sub, uint8_t direction, uint32_t length, uint16_t number = 0) {
  Bytes f = make_ncmd_request(ctl, sub, direction, length, kKivsFlagNewInterface);
  put_u16le(&f[kNcmdBlock + 16], number);
  return f;
}

Bytes remote_frame(uint32_t code, uint16_t offset, uint32_t data_size, size_t length) {
  Bytes f = make_request(KIVS_REMOTEIOCTL, length);
  put_u32le(&f[kRioCode], code);
  put_u16le(&f[kRioDataAddrOffset], offset);
  put_u32le(&f[kRioDataSize], data_size);
  return f;
}

class DataRequests : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(host.start()) << host.describe();
    Bytes scan = record_of(QRCIOC_BUSCAN);
    host.driver(QRCIOC_BUSCAN, scan);
    internal = host.controller_of_kind(false);
    external = host.controller_of_kind(true);
    ASSERT_TRUE(internal && external) << "kivdrvd finds both controller kinds on the simulated host";
    admin = host.session(Who::Admin);
    user = host.session(Who::User);
    ASSERT_TRUE(admin && user);
  }
  // QRCIOC_USER_NCMD straight through vxllib; the record after it.
  Bytes direct_ncmd(uint8_t ctl, uint8_t sub, uint8_t direction, Bytes &data, uint16_t number = 0) {
    Bytes rec = record_of(QRCIOC_USER_NCMD);
    put_u32le(&rec[kUncmdDataLength], uint32_t(data.size()));
    rec[kUncmdController] = ctl;
    rec[kUncmdDirection] = direction;
    rec[kUncmdBlock + 2] = kNcmdControllerRequest;
    put_u32le(&rec[kUncmdBlock + 4], uint32_t(data.size()));
    put_u16le(&rec[kUncmdBlock + 16], number);
    rec[kUncmdBlock + 21] = sub;
    EXPECT_EQ(host.driver(QRCIOC_USER_NCMD, rec, data), 0u);
    return rec;
  }
  // A unit of the simulated host's status ("pci0", or the pair "san0").
  json unit(const std::string &id) {
    const json all = host.control({{"cmd", "status"}});
    for (const json &u : all.value("units", json::array()))
      if (u.value("id", "") == id) return u;
    return all["units"][id == "pci0" ? 0 : 1];
  }
  json device(const std::string &id, int channel, int target) {
    const json u = unit(id);
    for (const json &d : u["devices"])
      if (d["address"] == json::array({channel, target, 0})) return d;
    return json::object();
  }
  json drive(const std::string &id, int number) {
    const json u = unit(id);
    for (const json &d : u["logical_drives"])
      if (d["number"] == number) return d;
    return json::object();
  }

  ServedHost host{handler_scenario()};
  std::optional<uint8_t> internal, external;
  std::unique_ptr<ServerProcess> admin, user;
};

TEST_F(DataRequests, ControllerCommandFrames) {
  ASSERT_SERVED(host, QRCIOC_USER_NCMD);
  for (uint8_t ctl : {*internal, *external}) {
    // Direction 1: the frame, then the data as the controller gave it.
    constexpr uint32_t kLength = 1024;
    Bytes want(kLength);
    Bytes rec = direct_ncmd(ctl, kSubGetControllerInfo, kPassDirIn, want);
    Bytes r = user->exchange(ncmd_frame(ctl, kSubGetControllerInfo, kPassDirIn, kLength));
    ASSERT_EQ(r.size(), kNcmdFrameSize + kLength) << int(ctl);
    EXPECT_EQ(status_of(r), 0) << int(ctl);
    EXPECT_EQ(get_u16le(&r[kNcmdCmdStatus]), get_u16le(&rec[kUncmdCmdStatus])) << int(ctl);
    EXPECT_EQ(get_u32le(&r[kNcmdResidue]), get_u32le(&rec[kUncmdResidue])) << int(ctl);
    EXPECT_EQ(first_difference(Bytes(r.begin() + kNcmdFrameSize, r.end()), want), "") << int(ctl);
  }

  // Direction 2: the data reaches the controller (logical drive 0's
  // write-back bit), and the new value reads back through a frame.
  const uint8_t ctl = *internal;
  Bytes params(kLogDevParameterSize);
  direct_ncmd(ctl, kSubGetLogDevParameter, kPassDirIn, params);
  const bool was = params[7] & kWriteBackBit;
  params[7] ^= kWriteBackBit;
  Bytes set = ncmd_frame(ctl, kSubSetLogDevParameter, kPassDirOut, kLogDevParameterSize);
  std::memcpy(&set[kNcmdData], params.data(), params.size());
  EXPECT_EQ(status_of(user->exchange(set)), st::kNotSuperUser);
  Bytes r = admin->exchange(set);
  ASSERT_EQ(r.size(), kNcmdFrameSize);
  EXPECT_EQ(status_of(r), 0);
  EXPECT_EQ(get_u16le(&r[kNcmdCmdStatus]), 0);
  r = user->exchange(ncmd_frame(ctl, kSubGetLogDevParameter, kPassDirIn, kLogDevParameterSize));
  ASSERT_EQ(r.size(), kNcmdFrameSize + kLogDevParameterSize);
  EXPECT_EQ(bool(r[kNcmdData + 7] & kWriteBackBit), !was);
}

TEST_F(DataRequests, DeviceCommandFrames) {
  ASSERT_SERVED(host, QRCIOC_USER_CDB);
  // SCSI commands go to devices behind the external pair.
  const uint8_t ctl = *external;
  // The device block: channel and target 0, direction 1, transfer length 2,
  // CDB length 8, sense length 9, the CDB at 10.
  auto fill_block = [](uint8_t *block, uint8_t target, uint8_t opcode, uint32_t length) {
    block[0] = target;
    block[1] = length ? kPassDirIn : kPassDirNone;
    put_u16le(block + 2, uint16_t(length));
    block[8] = 6;
    block[9] = uint8_t(kQrcCdbSenseSize);
    block[10] = opcode;
    if (opcode == 0x12) block[14] = uint8_t(length); // INQUIRY allocation length
  };
  // The device's answer as vxllib gets it for the same command block.
  auto direct = [&](uint8_t target, uint8_t opcode, Bytes &data) {
    Bytes rec = record_of(QRCIOC_USER_CDB);
    put_u32le(&rec[kUcdbDataLength], uint32_t(data.size()));
    rec[kUcdbAddress] = ctl, rec[kUcdbAddress + 2] = target;
    rec[kUcdbDirection] = data.empty() ? kPassDirNone : kPassDirIn;
    fill_block(&rec[kUcdbBlock], target, opcode, uint32_t(data.size()));
    EXPECT_EQ(host.driver(QRCIOC_USER_CDB, rec, data), 0u);
    return rec;
  };
  auto frame = [&](uint8_t target, uint8_t opcode, uint32_t length) {
    Bytes f = make_request(KIVS_QRC_CDB, kQrcCdbFrameSize);
    f[kKhCtl] = ctl, f[kKhTgt] = target;
    put_u32le(&f[kQrcCdbDataLength], length);
    f[kQrcCdbDirection] = length ? kPassDirIn : kPassDirNone;
    fill_block(&f[kQrcCdbBlock], target, opcode, length);
    return f;
  };
  // INQUIRY (SPC-3 6.4) of the disk at 0:1: the data after the frame.
  Bytes want(36);
  direct(1, 0x12, want);
  Bytes r = user->exchange(frame(1, 0x12, 36));
  ASSERT_EQ(r.size(), kQrcCdbFrameSize + want.size());
  EXPECT_EQ(status_of(r), 0);
  EXPECT_EQ(get_u16le(&r[kQrcCdbScsiStatus]), 0);
  EXPECT_EQ(get_u32le(&r[kQrcCdbDataLength]), want.size());
  EXPECT_EQ(first_difference(Bytes(r.begin() + kQrcCdbFrameSize, r.end()), want), "");

  // TEST UNIT READY of a failed disk: a check condition, its sense at 46-109
  // and the status byte at 110.
  ASSERT_TRUE(host.control({{"cmd", "fail"}, {"controller", "san0a"}, {"channel", 0}, {"target", 3}})["ok"]);
  Bytes none;
  Bytes rec = direct(3, 0x00, none);
  r = user->exchange(frame(3, 0x00, 0));
  ASSERT_EQ(r.size(), kQrcCdbFrameSize);
  ASSERT_NE(get_u16le(&rec[kUcdbStatus]), 0) << "the failed disk answered";
  EXPECT_EQ(get_u16le(&r[kQrcCdbScsiStatus]), get_u16le(&rec[kUcdbStatus]));
  EXPECT_EQ(first_difference(Bytes(r.begin() + kQrcCdbSense, r.begin() + kQrcCdbSense + kQrcCdbSenseSize),
                             Bytes(rec.begin() + kUcdbSense, rec.begin() + kUcdbSense + kQrcCdbSenseSize)),
            "");
  EXPECT_EQ(r[kQrcCdbStatusByte], rec[kUcdbScsiStatus]);
}

TEST_F(DataRequests, RemoteRequests) {
  ASSERT_SERVED(host, QRCIOC_GETEVENT);
  // An event a user reads: the record as vxllib reads it.
  const size_t event_size = qrc_record_size(QRCIOC_GETEVENT);
  Bytes want = record_of(QRCIOC_GETEVENT);
  const uint32_t direct = host.driver(QRCIOC_GETEVENT, want);
  Bytes r = user->exchange(remote_frame(QRCIOC_GETEVENT, 0, 0, kRioSize + event_size));
  ASSERT_EQ(r.size(), kRioSize + event_size);
  EXPECT_EQ(status_of(r), 0);
  EXPECT_EQ(get_u32le(&r[kRioRecord]), direct);
  if (direct == 0) {
    EXPECT_EQ(first_difference(Bytes(r.begin() + kRioRecord, r.end()), want), "");
  }
  // A number the ring does not hold: 0xF082 inside the record, kh_Status 0.
  Bytes far = remote_frame(QRCIOC_GETEVENT, 0, 0, kRioSize + event_size);
  put_u32le(&far[kRioRecord + 4], 0x7FFFFFF0);
  r = user->exchange(far);
  ASSERT_EQ(r.size(), kRioSize + event_size);
  EXPECT_EQ(status_of(r), 0);
  EXPECT_EQ(get_u32le(&r[kRioRecord]), st::kEntryNotHeld);

  // Trace page 0, which a user reads too: 84 + 4096 bytes, the page after
  // the record, the client's pointer back.
  Bytes enable = record_of(QRCIOC_ENABLEALLPERFTRACE);
  ASSERT_EQ(host.driver(QRCIOC_ENABLEALLPERFTRACE, enable), 0u);
  constexpr uint32_t kPage = 4096;
  const size_t perf_size = qrc_record_size(QRCIOC_GETPERFTRACEDATA);
  Bytes first = record_of(QRCIOC_FIRSTPERFTRACEDATA), page(kPage);
  put_u32le(&first[8], 1);
  ASSERT_EQ(host.driver(QRCIOC_FIRSTPERFTRACEDATA, first, page), 0u);
  const uint32_t held = get_u32le(&first[4]);
  ASSERT_EQ(get_u32le(&first[12]), 0u) << "a new trace starts at page 0";
  Bytes ask = remote_frame(QRCIOC_GETPERFTRACEDATA, 8, kPage, kRioSize + perf_size);
  put_u32le(&ask[kRioRecord + 8], 0xCAFEF00D);
  put_u32le(&ask[kRioRecord + 12], 0);
  r = user->exchange(ask);
  ASSERT_EQ(r.size(), kRioSize + perf_size + kPage) << std::hex << status_of(r);
  EXPECT_EQ(status_of(r), 0);
  EXPECT_EQ(get_u32le(&r[kRioRecord]), 0u);
  EXPECT_EQ(get_u32le(&r[kRioRecord + 8]), 0xCAFEF00Du);
  EXPECT_GE(get_u32le(&r[kRioRecord + 4]), held);
  // The page only grows: what vxllib read before comes back unchanged.
  EXPECT_EQ(first_difference(Bytes(r.begin() + kRioSize + perf_size, r.begin() + kRioSize + perf_size + held),
                             Bytes(page.begin(), page.begin() + held)),
            "");
  // The first-page request names the data pointer but sends no data size:
  // the daemon's page goes to a scratch page and the record comes back
  // alone, with the page number and no data size.
  Bytes first_ask = remote_frame(QRCIOC_FIRSTPERFTRACEDATA, 8, 0, kRioSize + perf_size);
  put_u32le(&first_ask[kRioRecord + 8], 0xCAFEF00D);
  r = admin->exchange(first_ask);
  ASSERT_EQ(r.size(), kRioSize + perf_size) << std::hex << status_of(r);
  EXPECT_EQ(get_u32le(&r[kRioRecord]), 0u) << std::hex << get_u32le(&r[kRioRecord]);
  EXPECT_EQ(get_u32le(&r[kRioRecord + 4]), 0u);
  EXPECT_EQ(get_u32le(&r[kRioRecord + 8]), 0xCAFEF00Du);
  EXPECT_EQ(get_u32le(&r[kRioRecord + 12]), get_u32le(&first[12]));
  // Mended: the data pointer elsewhere, a length field above the data, and
  // data beyond one exchange.
  Bytes elsewhere = ask;
  put_u16le(&elsewhere[kRioDataAddrOffset], 12);
  EXPECT_EQ(status_of(admin->exchange(elsewhere)), st::kRemoteOffsetBeyond);
  Bytes big = ask;
  put_u32le(&big[kRioDataSize], 16364);
  EXPECT_EQ(status_of(admin->exchange(big)), st::kRemoteDataLengthWrong);
}

TEST_F(DataRequests, DeviceCommandsChangeTheHost) {
  // The external pair's hot spare 1:0 rebuilds for a failed member, old
  // interface: a user may not cancel it; an administrator cancels it and
  // starts it again.
  ASSERT_SERVED(host, QRCIOC_USER_CMD);
  // The handlers look the device or logical drive up first.
  ASSERT_SERVED(host, QRCIOC_GETPHYSDEVSTAT);
  ASSERT_SERVED(host, QRCIOC_GETLOGDEVSTAT);
  const uint8_t ctl = *external;
  ASSERT_TRUE(host.control({{"cmd", "fail"}, {"controller", "san0a"}, {"channel", 0}, {"target", 1}})["ok"]);
  ASSERT_EQ(device("san0", 1, 0).value("state", ""), "rebuild");
  EXPECT_EQ(status_of(user->exchange(addressed(KIVS_CANCEL_REBUILD, ctl, 1, 0))), st::kNotSuperUser);
  EXPECT_EQ(status_of(admin->exchange(addressed(KIVS_CANCEL_REBUILD, ctl, 1, 0))), 0);
  EXPECT_EQ(device("san0", 1, 0).value("state", ""), "dead");
  EXPECT_EQ(drive("san0", 0).value("operation", ""), "none");
  EXPECT_EQ(status_of(user->exchange(addressed(KIVS_DO_REBUILD, ctl, 1, 0))), st::kNotSuperUser);
  EXPECT_EQ(status_of(admin->exchange(addressed(KIVS_DO_REBUILD, ctl, 1, 0))), 0);
  EXPECT_EQ(device("san0", 1, 0).value("state", ""), "rebuild");
  EXPECT_EQ(drive("san0", 0).value("operation", ""), "rebuild");

  // Consistency check of the internal controller's drive 2, new interface.
  const uint8_t in = *internal;
  EXPECT_EQ(status_of(user->exchange(addressed(KIVS_DO_CONSISTENCY_CHECK, in, 0, 0, 2, kKivsFlagNewInterface))),
            st::kNotSuperUser);
  EXPECT_EQ(status_of(admin->exchange(addressed(KIVS_DO_CONSISTENCY_CHECK, in, 0, 0, 2, kKivsFlagNewInterface))), 0);
  EXPECT_EQ(drive("pci0", 2).value("operation", ""), "check");
  EXPECT_EQ(status_of(admin->exchange(addressed(KIVS_CANCEL_CONSISTENCY_CHECK, in, 0, 0, 2, kKivsFlagNewInterface))),
            0);
  EXPECT_EQ(drive("pci0", 2).value("operation", ""), "none");

  // Initialisation of drive 4: start, status while it runs, stop.
  EXPECT_EQ(status_of(admin->exchange(addressed(KIVS_SYSDEV_INITSTART, in, 0, 0, 4, kKivsFlagNewInterface))), 0);
  EXPECT_EQ(drive("pci0", 4).value("operation", ""), "init");
  Bytes status = user->exchange(addressed(KIVS_SYSDEV_INITSTATUS, in, 0, 0, 4, kKivsFlagNewInterface));
  EXPECT_EQ(status_of(status), 0);
  EXPECT_EQ(status_of(admin->exchange(addressed(KIVS_SYSDEV_INITSTOP, in, 0, 0, 4, kKivsFlagNewInterface))), 0);
  EXPECT_EQ(drive("pci0", 4).value("operation", ""), "none");
}

TEST_F(DataRequests, DeviceStatesErrorResetsAndTheRebuildRate) {
  const uint8_t in = *internal, ex = *external;
  constexpr uint8_t kNew = kKivsFlagNewInterface;
  // New interface, the device number found through the driver library.
  EXPECT_EQ(status_of(user->exchange(addressed(KIVS_MAKE_PHYS_DEV_OFFLINE, in, 0, 4, 0, kNew))), st::kNotSuperUser);
  EXPECT_EQ(status_of(admin->exchange(addressed(KIVS_MAKE_PHYS_DEV_OFFLINE, in, 0, 4, 0, kNew))), 0);
  EXPECT_EQ(device("pci0", 0, 4).value("state", ""), "dead");
  EXPECT_EQ(status_of(admin->exchange(addressed(KIVS_MAKE_PHYS_DEV_ONLINE, in, 0, 4, 0, kNew))), 0);
  EXPECT_EQ(device("pci0", 0, 4).value("state", ""), "online");
  // The daemon refuses the old interface's state command to an external
  // controller; its status reaches the client as it is, for the state
  // changes and the error resets. Nothing changes.
  EXPECT_EQ(status_of(admin->exchange(addressed(KIVS_MAKE_PHYS_DEV_ONLINE, ex, 1, 0))), proto::status::kOldOpcodeRefused);
  EXPECT_EQ(status_of(admin->exchange(addressed(KIVS_RESET_PHYSDEV_ERRORS, ex, 0, 1))), proto::status::kOldOpcodeRefused);
  EXPECT_EQ(device("san0", 1, 0).value("state", ""), "hot_spare");
  // So no reset of all devices works; the new interface cannot reset.
  EXPECT_EQ(status_of(admin->exchange(addressed(KIVS_RESET_ALLPHYSDEV_ERRORS, ex))), st::kSomeResetsFailed);
  EXPECT_EQ(status_of(admin->exchange(addressed(KIVS_RESET_PHYSDEV_ERRORS, in, 0, 1, 0, kNew))),
            st::kErrorResetNewIface);

  // The rebuild rate: set through the old interface only, read back.
  Bytes rate = addressed(KIVS_SET_REBUILD_RATE, ex, 0, 0, 0);
  rate.resize(32);
  put_u32le(&rate[kKhLength], 32);
  rate[16] = 30;
  Bytes set = admin->exchange(rate);
  ASSERT_EQ(status_of(set), 0);
  EXPECT_EQ(set[16], 30);
  Bytes read = addressed(KIVS_GET_REBUILD_RATE, ex);
  Bytes got = user->exchange(read);
  ASSERT_EQ(status_of(got), 0);
  EXPECT_EQ(got[16], 30);
  // A controller that refuses the rate commands does not offer them: the
  // old interface's status says so, for reading and for setting.
  for (uint8_t opcode : {0x1C, 0x1F}) {
    ASSERT_TRUE(host.control({{"cmd", "inject"}, {"controller", "san0a"}, {"opcode", opcode}})["ok"]);
    Bytes refused = opcode == 0x1C ? user->exchange(read) : admin->exchange(rate);
    EXPECT_EQ(status_of(refused), st::kRateNotOfferedOld) << int(opcode);
    EXPECT_EQ(refused.size(), 16u);
  }
  rate[kKhFlags] = kNew;
  EXPECT_EQ(status_of(admin->exchange(rate)), st::kSetRateNewIface);
}

// The long-operation search of a controller whose drive 2 rebuilds onto
// the hot spare: found from drive 5 (the search wraps), not from drive 3
// (the wrapped pass stops before drive 2).
TEST_F(DataRequests, TheLongOperationSearchWrapsAndStopsBeforeItsStart) {
  ASSERT_TRUE(host.control({{"cmd", "fail"}, {"controller", "pci0"}, {"channel", 0}, {"target", 3}})["ok"]);
  ASSERT_EQ(drive("pci0", 2).value("operation", ""), "rebuild");
  Bytes from5 = user->exchange(addressed(KIVS_GET_REBUILD_STATUS, *internal, 0, 0, 5, kKivsFlagNewInterface));
  ASSERT_EQ(from5.size(), 32u);
  EXPECT_EQ(status_of(from5), 0);
  EXPECT_EQ(from5[kKhLun], 2);
  EXPECT_EQ(from5[24], 2) << "a rebuild";
  EXPECT_GT(get_u32le(&from5[16]), 0u);
  EXPECT_LE(get_u32le(&from5[20]), get_u32le(&from5[16]));
  Bytes from3 = user->exchange(addressed(KIVS_GET_REBUILD_STATUS, *internal, 0, 0, 3, kKivsFlagNewInterface));
  EXPECT_EQ(from3.size(), 16u);
  EXPECT_EQ(status_of(from3), st::kNoOperationActive);
}

// A controller that stays busy: seven tries two seconds apart, then 0xF271
// and the device as it was.
TEST_F(DataRequests, AStateChangeGivesUpAfterSevenBusyAnswers) {
  ASSERT_EQ(host.control({{"cmd", "inject"}, {"controller", "pci0"}, {"sub_opcode", 130}, {"status", 0x8002}, {"count", 7}})
                .value("ok", false),
            true);
  EXPECT_EQ(status_of(admin->exchange(addressed(KIVS_MAKE_PHYS_DEV_OFFLINE, *internal, 0, 5, 0, kKivsFlagNewInterface))),
            st::kStateBusyNew);
  EXPECT_EQ(device("pci0", 0, 5).value("state", ""), "online");
}

} // namespace
} // namespace kivserv::test
