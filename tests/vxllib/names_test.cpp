// Name and text tables, and the failure report of the last request.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

#include "protocol/controller_models.h"
#include "protocol/qrc_codes.h"
#include "vxllib/vxl_exchange.h"
#include "vxllib/vxl_names.h"
#include "vxllib/vxl_support.h"

namespace {

struct Case {
  uint32_t value;
  const char *text;
};

// Checks one lookup function row by row. The table name and the hex value go into the message
// because all rows fail at the same source line.
void expect_table(const char *(*fn)(uint32_t), std::initializer_list<Case> cases, const char *table) {
  for (const auto &c : cases) EXPECT_STREQ(fn(c.value), c.text) << table << " 0x" << std::hex << c.value;
}

// A code inside a family gives the family's text and its offset from the family's first code, as
// two hex digits: 0xF0EB - 0xF0B0 = 3B. A code without a text comes back as bare upper-case hex,
// at least two digits wide. The rows sit on family edges, such as 0xF0EB against 0xF0EC, where a
// wrong bound would show.
TEST(StatusText, SingleCodesFamiliesAndUnknown) {
  expect_table(vxl::vxl_errtext,
               {
                   {0xF080, "Not super-user"},
                   {0xF092, "Connection timed out"},
                   {0xF0A1, "invalid password"},
                   {0xF085, "F085"}, // a gap between single codes
                   {0xF0B0, "I/O error 00"},
                   {0xF0B3, "I/O error 03"},
                   {0xF0EB, "I/O error 3B"},
                   {0xF0EC, "F0EC"},
                   {0xF15B, "No such device 5B"},
                   {0xF1A8, "Not enough core 28"},
                   {0xF1A9, "F1A9"}, // between two families, no text
                   {0xF1AA, "Illegal operation 00"},
                   {0xF1CA, "Bad address 1A"},
                   {0xF1DE, "Invalid parameter in rpc area 0E"},
                   {0xF1E2, "Operating System call failed 02"},
                   {0xF1E6, "Operating System call failed 06"},
                   {0xF1EB, "Operating System call failed 0B"},
                   {0xF20D, "Invalid argument 0D"},
                   {0xF224, "Feature is not implemented 04"},
                   {0xF245, "There is no such activity 0D"},
                   {0xF256, "Data size is too big 06"},
                   {0xF275, "Some devices may be dead 05"},
                   {0xF27B, "Data size is too small 03"},
                   {0xF27C, "F27C"}, // past the last code
                   {0, "00"},
                   {0x12345, "12345"},
               },
               "vxl_errtext");
}

TEST(CodeNames, CommandsRequestsEvents) {
  // Replies carry bit 7: 151 - 128 = 23 finds the login name. The fallback prints the value as
  // passed, so 177 gives B1 although 49 was looked up. 0x181 becomes 0x101, which is still no
  // command, and prints as 181.
  expect_table(vxl::vxl_cmdname,
               {
                   {1, "KIVS_GET_CONTROLLER_LIST"},
                   {23, "KIVS_LOGIN_PASSWD"},
                   {151, "KIVS_LOGIN_PASSWD"}, // reply code: bit 7 ignored
                   {48, "KIVS_QRC_NCMD"},
                   {176, "KIVS_QRC_NCMD"},
                   {49, "31"}, // no name in this table
                   {177, "B1"},
                   {0, "00"},
                   {50, "32"},
                   {0x101, "101"}, // above 255 only bit 7 is cleared: no command
                   {0x181, "181"},
               },
               "vxl_cmdname");
  // The count catches a row added or dropped that none of the samples above touches.
  EXPECT_EQ(vxl::vxl_cmdnames().size(), 48u);

  expect_table(vxl::vxl_ioctlname,
               {
                   {0x20104401, "QRCIOC_GET_DRIVER_VERSION"},
                   {0x6020441D, "QRCIOC_HBAIOCTL"},
                   {0x61044400, "QRCIOC_GET_CONTROLLER_INFO"},
                   {0x61304D00, "VQRCIOC_GETCONTROLLERINFO"},
                   {0x2004440B, "QRCIOC_FORCEBUSCANASYNC"},
                   {0x60804433, "60804433"}, // known to the daemon, not named here
                   {0x61004434, "61004434"},
                   {0x60104432, "60104432"},
                   {0x21004D0C, "21004D0C"},
               },
               "vxl_ioctlname");
  EXPECT_EQ(vxl::vxl_ioctlnames().size(), 50u);

  expect_table(vxl::vxl_eventname,
               {
                   {1, "VXLEV_PHYSDEV_ONLINE"},
                   {28, "VXLEV_PHYSDEV_REQSENSE"},
                   {390, "VXLEV_CTLDEV_FOUND"},
                   {944, "VXLEV_SCSI_HW_ERR"}, // the last name
                   {76, "4C"},
                   {0, "00"},
                   {945, "3B1"},
               },
               "vxl_eventname");
  EXPECT_EQ(vxl::vxl_eventnames().size(), 253u);
  // 28 and 29 are the sense events sampled here, and 30 is the first value past them.
  EXPECT_TRUE(vxl::vxl_issenseevent(28));
  EXPECT_TRUE(vxl::vxl_issenseevent(29));
  EXPECT_FALSE(vxl::vxl_issenseevent(30));
}

TEST(SmallTables, Values) {
  // The leading space in " 8 Bits" is part of the text and keeps it as wide as "16 Bits"; the
  // comparison is exact, so dropping it fails.
  expect_table(vxl::vxl_buswidthname, {{0, " 8 Bits"}, {5, "16 Bits"}, {3, "64 Bits"}}, "buswidth");
  expect_table(vxl::vxl_busspeedname, {{0x1F, "160 MHz"}, {0, "Async"}, {4, " 5 MHz"}, {0x23, "Async"}},
               "busspeed");
  expect_table(vxl::vxl_osname, {{1, "SVR4/MP"}, {16, "WIN31"}, {12, "0C"}}, "os");
  expect_table(vxl::vxl_cabinetname, {{3, "SAF-TE"}, {0, "00"}}, "cabinet");
  // A value is named as a whole or not at all: 0x44 and 0x82 give two-word names, while 0x43 and
  // 0x21 fall back to hex rather than to half a name.
  expect_table(vxl::vxl_memtypename,
               {{0x01, "DRAM"}, {0x44, "PARITY SDRAM"}, {0x82, "ECC EDRAM"}, {0x43, "43"}, {0x21, "21"}},
               "memtype");
  expect_table(vxl::vxl_monthname, {{1, "Jan"}, {12, "Dec"}, {13, "0D"}, {0, "00"}}, "month");
  // The answers are coded 128 and 129, so a plain 1 is not "Yes" but an unknown value.
  expect_table(vxl::vxl_yesno, {{128, "No"}, {129, "Yes"}, {1, "01"}}, "yesno");
  expect_table(vxl::vxl_bustypename, {{3, "PCI"}, {6, "SCSI"}, {7, "07"}}, "bustype");
  // This table and the next number the same states differently: CRITICAL is 4 here and 9 there,
  // and 1 is unknown here but ONLINE there. A state must go to the table of its own numbering.
  expect_table(vxl::vxl_sysdevstatename, {{3, "ONLINE"}, {4, "CRITICAL"}, {0xFF, "OFFLINE"}, {1, "01"}}, "sysdev");
  expect_table(vxl::vxl_nsysdevstatename, {{1, "ONLINE"}, {8, "OFFLINE"}, {9, "CRITICAL"}, {3, "03"}}, "nsysdev");
  // The physical drive tables differ in the same way: HOTSPARE is 0x10 (16) here and 33 in the
  // next one, though RBCANCEL is 0x82 (130) in both.
  expect_table(vxl::vxl_physdevstatename, {{0, "OFFLINE"}, {0x10, "HOTSPARE"}, {0x82, "RBCANCEL"}, {1, "01"}},
               "physdev");
  expect_table(vxl::vxl_nphysdevstatename, {{1, "ONLINE"}, {33, "HOTSPARE"}, {130, "RBCANCEL"}, {0, "00"}},
               "nphysdev");
  expect_table(vxl::vxl_devtypename, {{0, "Disk"}, {9, "Communication Device"}, {0xC7, "Host"}, {0x1F, "1F"}},
               "devtype");
  expect_table(vxl::vxl_intrmodename, {{0, "EDGE"}, {1, "LEVEL"}, {2, "02"}}, "intrmode");
  expect_table(vxl::vxl_oemname, {{9, "09"}}, "oem");
  expect_table(vxl::vxl_modelname, {{0xAB, "AB"}, {0, "00"}}, "model");
}

TEST(SmallTables, ModelAndOemNamesAreTheSharedRows) {
  // The expected names come from the protocol's model list, so a model added there is checked
  // without a change here.
  for (const auto &m : proto::controller_models()) EXPECT_EQ(std::string(vxl::vxl_modelname(m.type)), m.name);
  // Only neighbours are compared, from 0 against 1 up to 8 against 9. Value 9 has no name and
  // yields "09", so the last step also shows that 8 does not give that text.
  for (uint32_t oem = 0; oem <= 8; ++oem) EXPECT_STRNE(vxl::vxl_oemname(oem), vxl::vxl_oemname(oem + 1));
}

TEST(Tables, UnknownValueTextsBelongToTheirThread) {
  // 76 has no name, so its text is made by the call. The other thread then asks for another
  // unnamed value, 77, and is joined before the first pointer is read again; a buffer shared by
  // threads would now hold 4D.
  const char *mine = vxl::vxl_eventname(76);
  std::thread([] { EXPECT_STREQ(vxl::vxl_eventname(77), "4D"); }).join();
  EXPECT_STREQ(mine, "4C");
}

// The failure report: written to the report stream, silent without one.
class IoctlFail : public ::testing::Test {
protected:
  // Sets the three things the report is built from: program name, last request and vxl_errno. The
  // stream is opened but not installed, so that each test chooses whether there is one.
  void SetUp() override {
    out_ = tmpfile();
    ASSERT_NE(out_, nullptr);
    vxl::vxl_setprogname("kivevlog");
    vxl::vxl_lastcmd = proto::QRCIOC_GETEVENTWAIT;
    vxl::vxl_errno = 0xF1E2;
  }
  void TearDown() override {
    // The library must let go of the stream before it is closed.
    vxl::vxl_setreport(nullptr);
    fclose(out_);
  }
  std::string written() {
    // C requires a repositioning call between writing a stream and reading it; rewind does that
    // and starts at the first byte.
    rewind(out_);
    std::string text;
    for (int c; (c = fgetc(out_)) != EOF;) text += char(c);
    return text;
  }
  FILE *out_ = nullptr;
};

TEST_F(IoctlFail, WithAndWithoutErrno) {
  vxl::vxl_setreport(out_);
  // errno selects the form of the report: 0 gives one line, another value adds its system text and
  // the driver hint. It is set last, so that no other call can change it before vxl_ioctlfail
  // reads it.
  errno = 0;
  EXPECT_EQ(vxl::vxl_ioctlfail(), 0xF1E2);
  EXPECT_EQ(written(), "kivevlog : ioctl QRCIOC_GETEVENTWAIT failed, vxl_errno=F1E2 (Operating System call failed 02)\n");

  // A fresh file keeps the first report out of the second comparison. The library holds the closed
  // stream until the next vxl_setreport, so nothing may be reported in between.
  fclose(out_);
  out_ = tmpfile();
  vxl::vxl_setreport(out_);
  errno = ECONNREFUSED;
  EXPECT_EQ(vxl::vxl_ioctlfail(), 0xF1E2);
  EXPECT_EQ(written(), "kivevlog :  Connection refused\n KIV driver may not be present\n"
                       "ioctl QRCIOC_GETEVENTWAIT failed, vxl_errno=F1E2 (Operating System call failed 02)\n");
}

TEST_F(IoctlFail, SilentWithoutStream) {
  errno = ECONNREFUSED;
  // The status is returned even when nothing is printed, so callers can rely on it without a
  // stream.
  EXPECT_EQ(vxl::vxl_ioctlfail(), 0xF1E2);
  EXPECT_EQ(written(), "");
  EXPECT_EQ(vxl::vxl_printnl(), 0);
  EXPECT_EQ(vxl::vxl_fprintf(nullptr, "x"), 0);
}

TEST(IoctlFatal, ReportsAndExits37) {
  // The block runs in a child process, so its settings do not reach other tests. The report goes
  // to stderr because that is the output EXPECT_EXIT matches, and the pattern need only match a
  // part of it.
  EXPECT_EXIT(
      {
        vxl::vxl_setreport(stderr);
        vxl::vxl_setprogname("kivevent");
        vxl::vxl_lastcmd = proto::QRCIOC_GETEVENT;
        vxl::vxl_errno = 0xF1E2;
        errno = 0;
        vxl::vxl_ioctlfatal();
      },
      ::testing::ExitedWithCode(37), "kivevent : ioctl QRCIOC_GETEVENT failed, vxl_errno=F1E2");
}

} // namespace
