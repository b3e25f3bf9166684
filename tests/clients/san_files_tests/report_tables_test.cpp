// The report's drive and array sections from the connection's tables
// alone (an old controller's report on a link that reaches nothing, so
// every read of it fails): rows of one and of several spans, the arrays
// in use, and members no disk array holds.
#include <gtest/gtest.h>

#include <string>

#include "clients/platform/clock.h"
#include "clients/san/files/config_report.h"
#include "clients/san/link/connection_port.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/server_connection.h"

namespace filestest {
namespace {

// The lines between a section's title block and the next section.
std::string Section(const std::string &text, const std::string &title) {
  const std::string rule(94, '=');
  size_t at = text.find(title + "\r\n" + rule + "\r\n");
  if (at == std::string::npos) return "";
  at += title.size() + rule.size() + 4;
  return text.substr(at, text.find("\r\n\r\n" + rule, at) - at);
}

class ReportFromTables : public ::testing::Test {
protected:
  ReportFromTables() {
    context.interaction = &ui;
    context.clock = &clock;
    link.m_TargetsPerChannel = 16;
    link.m_FirmwareNumber = 1280;
    link.m_Family = 2;
  }

  // A drive of members (channel, target, array, size) over spans arrays.
  void AddDrive(size_t number, uint8_t raid, std::initializer_list<std::array<uint32_t, 4>> members,
                std::initializer_list<uint32_t> spans, uint32_t size = 0) {
    san::LogicalDriveRecord &d = link.m_LogicalDrives[number];
    d.raid = raid;
    d.size = size;
    d.span_count = uint8_t(spans.size());
    size_t j = 0;
    for (uint32_t a : spans) d.span_arrays[j++] = a;
    for (const auto &m : members)
      d.members[d.member_count++] = san::DriveMemberRecord{uint8_t(m[0]), uint8_t(m[1]), 0, uint8_t(m[2]), 0, m[3]};
    ++link.m_LogicalDriveCount;
  }
  void AddArrayMember(uint8_t channel, uint8_t target, uint8_t state) {
    san::DiskArrayRecord &a = link.m_DiskArrays[link.m_DiskArrayCount++];
    a.member_count = 1;
    a.members[0].channel = channel;
    a.members[0].target = target;
    a.members[0].device[3] = state;
  }
  std::string Report() {
    san::ConfigText out;
    EXPECT_EQ(san::ConfigReportWriter(link, engine, out).Write(0), 0);
    return out.Text();
  }

  plat::FakeClock clock;
  plat::ScriptedInteraction ui; // the failed reads' boxes
  san::ClientContext context;
  san::CServerConnection link{context};
  san::ConnectionPort port{link};
  san::ConfigEngine engine{port};
};

TEST_F(ReportFromTables, RowsOfOneAndOfSeveralSpans) {
  AddDrive(0, 5, {{0, 0, 0, 1048576}, {0, 1, 0, 1048576}, {0, 2, 0, 1048576}}, {0}, 3145728);
  AddDrive(1, 0x81, {{0, 3, 1, 2048}}, {1});
  // Three spans; the members' sizes add up past 32 bits.
  AddDrive(2, 1,
           {{1, 0, 0, 0x80000000}, {1, 1, 0, 0x80000000}, {1, 2, 1, 2097152}, {1, 3, 1, 2097152},
            {1, 4, 2, 4194304}, {1, 5, 2, 4194304}},
           {0, 1, 2});
  link.m_LogicalDrives[0].stripe_code = 8;
  link.m_LogicalDrives[0].cache_flags = 0x10;
  const std::string text = Report();
  EXPECT_EQ(Section(text, "Logical Devices:"),
            "LD#   Stripe Size  RAID Level  WriteThrough  Logical Size(MB)  Physical Size(MB)  Status   Used Arrays\r\n"
            "---   -----------  ----------  ------------  ----------------  -----------------  -------  -----------\r\n"
            "0     64KB         5           0             1024              1536                        A0\r\n"
            "1     0KB          1           0             0                 0                           A1\r\n"
            "2     0KB          Spanned     1             1051648           2103296                     A0, A1, A2, ");
}

TEST_F(ReportFromTables, ArraysInUseAndMemberStates) {
  // Drives on channels 1 and 11 of arrays 0 and 2; 64 and above is no array.
  link.m_TargetsPerChannel = 16;
  AddDrive(0, 5, {{11, 1, 0, 2048}, {1, 1, 0, 2048}, {1, 1, 0, 2048}}, {0});
  AddDrive(1, 5, {{0, 4, 2, 2048}, {0, 5, 70, 2048}}, {2});
  AddArrayMember(11, 1, 3);
  AddArrayMember(1, 1, 0);
  const std::string text = Report();
  EXPECT_EQ(Section(text, "Arrays in Use: (Physical Devices depicted as Chn:Tgt)"),
            "A0 :   11:1, 1:1, \r\nA2 :   0:4, ");
  const std::string devices = Section(text, "Physical Devices:");
  EXPECT_NE(devices.find("\r\n11  1   0        Online       Unknown   0Bit      0"), std::string::npos) << devices;
  EXPECT_NE(devices.find("\r\n1   1   0        Offline      Unknown"), std::string::npos) << devices;
  EXPECT_NE(devices.find("\r\n0   4   0        Unknown      Unknown"), std::string::npos) << devices;
  EXPECT_EQ(devices.find("\r\n1   1 ", devices.find("\r\n1   1 ") + 2), std::string::npos) << "listed once";
  EXPECT_EQ(link.m_GroupCount, 1) << "an old controller's report counts one group";
}

} // namespace
} // namespace filestest
