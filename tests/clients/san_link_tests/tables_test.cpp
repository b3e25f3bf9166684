// The connection's small tables: host WWN table size, the class of a
// failed command, controller-list entry words and bus type names.
#include <gtest/gtest.h>

#include "clients/san/link/server_connection.h"

namespace linktest {
namespace {

using san::CServerConnection;

// Checks the connection's lookups and defaults without a server: the tests set fields by hand on
// an unconnected object or call static functions directly. The tables sit on the edges of each
// rule, such as the firmware number on either side of a limit. Here 1891 gives 64 entries and 1892
// gives 256, but only with the new interface; without it even 1892 stays at 16.
TEST(LinkTables, HostWwnTableSize) {
  CServerConnection c;
  struct Case {
    int fsi, firmware, entries;
  } cases[] = {{0, 1892, 16}, {1, 1635, 64}, {1, 1891, 64}, {1, 1892, 256}};
  for (const Case &k : cases) {
    c.m_NewInterface = k.fsi;
    c.m_FirmwareNumber = k.firmware;
    EXPECT_EQ(c.MaxHostWwnEntries(), k.entries) << k.fsi << " " << k.firmware;
  }
}

TEST(LinkTables, ClassOfAFailedCommand) {
  CServerConnection c;
  // Only result -2 is classified; 0 and -1 report 0 whatever the fields hold. A firmware status
  // comes first and gives 1, even beside a server and a link error. Without it either of those
  // gives -1, and with nothing noted the report is 0.
  struct Case {
    int result, firmware, server, comm, report;
  } cases[] = {{0, 0x104, 0, 0, 0},  {-1, 0x104, 0, 0, 0}, {-2, 0x104, 0xF080, 1, 1},
               {-2, 0, 0xF080, 0, -1}, {-2, 0, 0, 2, -1},     {-2, 0, 0, 0, 0}};
  for (const Case &k : cases) {
    // All three fields are set on every pass, as one connection serves all rows.
    c.m_FirmwareStatus = k.firmware;
    c.m_LastServerError = k.server;
    c.m_CommError = k.comm;
    EXPECT_EQ(c.ReportFirmwareError(k.result, false), k.report) << k.result << " " << k.firmware;
  }
}

TEST(LinkTables, ControllerEntryWords) {
  EXPECT_EQ(CServerConnection::GetControllerEntryKind(0), 0);
  EXPECT_EQ(CServerConnection::GetControllerEntryKind(0x00000001), 1);
  EXPECT_EQ(CServerConnection::GetControllerEntryKind(0x00010000), 2);
  // With bits in both halves the upper half decides.
  EXPECT_EQ(CServerConnection::GetControllerEntryKind(0xFFFFFFFF), 2);
  const uint32_t words[] = {0, 1u << 3, 1u << 19 | 1u << 2, 1u << 18, 1u << 2 | 1u << 3};
  // Flag A reads bits 3 and 19, flag B bits 2 and 18; the lower bit gives 1 and the upper 2. Word
  // 2 has bits 19 and 2 set, so A is 2 and B is 1.
  const int a[] = {0, 1, 2, 0, 1}, b[] = {0, 0, 1, 2, 1};
  for (size_t i = 0; i < std::size(words); ++i) {
    EXPECT_EQ(CServerConnection::GetEntryFlagA(words, i), a[i]) << i;
    EXPECT_EQ(CServerConnection::GetEntryFlagB(words, i), b[i]) << i;
  }
  EXPECT_EQ(CServerConnection::GetEntryFlagA(words, std::size(words)), 0) << "beyond the list";
}

TEST(LinkTables, BusTypeNames) {
  // Numbers on either side of 1-3 give an empty string, not a null pointer, which this comparison
  // would reject.
  EXPECT_STREQ(CServerConnection::GetBusTypeName(0), "");
  EXPECT_STREQ(CServerConnection::GetBusTypeName(1), "EISA");
  EXPECT_STREQ(CServerConnection::GetBusTypeName(2), "MCA");
  EXPECT_STREQ(CServerConnection::GetBusTypeName(3), "PCI");
  EXPECT_STREQ(CServerConnection::GetBusTypeName(4), "");
}

TEST(LinkTables, DefaultDescription) {
  CServerConnection c;
  EXPECT_EQ(c.Socket(), plat::INVALID_SOCKET);
  EXPECT_EQ(c.m_MaxLogicalDrives, 32);
  EXPECT_EQ(c.m_MaxSpans, 4);
  EXPECT_EQ(c.m_MaxArrayDrives, 8);
  // Stops before the sizes are indexed if the count is not 4.
  ASSERT_EQ(c.m_StripeSizeCount, 4);
  EXPECT_EQ(c.m_StripeSizes[0], 8);
  EXPECT_EQ(c.m_StripeSizes[3], 64);
  EXPECT_EQ(c.m_NewInterface, 0);
}

} // namespace
} // namespace linktest
