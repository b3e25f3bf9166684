// The Error Table's records without windows: row texts, the saved files
// and their listing, reading a file back, and the temporary file's lock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include "clients/host/files/error_records.h"
#include "clients/host/files/error_temp_file.h"
#include "protocol/bytes.h"
#include "tests/support/temp_dir.h"

namespace hostmaintenance {
namespace {

using namespace host;

// Checks how raw error records become table rows, saved files and text listings, and how the
// temporary file is held on disk. The two builders lay records out by hand with little-endian
// numbers, 48 bytes for a sense record and 32 for a bad block, so their offsets must match those
// the row functions read. Joined records become a file body closed by a four-byte trailer that
// differs per kind, and reading such a file reverses this. The 16 sense bytes start at offset 32,
// which puts the key at sense byte 2 and the two codes at 12 and 13.
std::vector<uint8_t> SenseRecord(uint32_t seq, uint32_t time, uint8_t key, uint8_t asc, uint8_t ascq) {
  std::vector<uint8_t> r(kReqSenseRecordSize, 0);
  proto::put_u32le(&r[0], 48);
  r[4] = 0xAD;
  r[8] = 0;
  r[9] = 1;
  r[10] = 3;
  r[11] = 0;
  proto::put_u32le(&r[16], seq);
  proto::put_u32le(&r[20], time);
  r[32] = 0x70;
  r[34] = key;
  r[39] = 0x0A;
  r[44] = asc;
  r[45] = ascq;
  return r;
}

// The controller goes in byte 8 and the drive in byte 11, stored as given so a caller can set bit
// 7 as well. The block number is little-endian at offset 24.
std::vector<uint8_t> BadBlockRecord(uint32_t seq, uint8_t drive, uint32_t block) {
  std::vector<uint8_t> r(kBadBlockRecordSize, 0);
  proto::put_u32le(&r[0], 32);
  r[4] = 0xAB;
  r[8] = 1;
  r[11] = drive;
  proto::put_u32le(&r[16], seq);
  proto::put_u32le(&r[20], 315626635); // Wed Jan  2 02:03:55 1980 UTC
  proto::put_u32le(&r[24], block);
  return r;
}

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before a test opens it again.
void Write(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class ErrorRecords : public ::testing::Test {
protected:
  // Expected rows spell out clock times, so the zone must not depend on the machine: 315626635 is
  // 02:03:55 only in UTC. tzset makes the C library take up the changed variable.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  kivtest::TempDir dir{"error-records-"};
};

TEST_F(ErrorRecords, RowTexts) {
  struct Case {
    const char *what;
    uint8_t key, asc, ascq;
    const char *message;
  } cases[] = {
      {"key 9 is vendor specific whatever the codes", 9, 0x04, 0x01, "Vendor specific"},
      {"a known code", 3, 0x11, 0x00, nullptr},
      {"an unknown code", 3, 0xE7, 0x42, "Unknown additional sense code"},
  };
  // A null message means the exact wording is left open and only the unknown-code text is ruled
  // out. The keys must stay single digits, because the expected sense bytes are built as "0" plus
  // the decimal key.
  for (const Case &c : cases) {
    const auto row = ReqSenseRow(SenseRecord(7, 315626635, c.key, c.asc, c.ascq));
    ASSERT_EQ(row.size(), 5u) << c.what;
    EXPECT_EQ(row[0], "7");
    EXPECT_EQ(row[1], "ctl: 0 chn: 1 tgt: 3 lun: 0");
    if (c.message) EXPECT_EQ(row[2], c.message) << c.what;
    else EXPECT_NE(row[2], "Unknown additional sense code") << c.what;
    EXPECT_EQ(row[3].size(), 48u) << "16 bytes of two digits and a blank";
    EXPECT_EQ(row[3].substr(0, 9), "70 00 0" + std::to_string(c.key) + " ");
    EXPECT_EQ(row[4], "Wed Jan  2 02:03:55 1980");
  }
  // 0x85 without bit 7 is 5, the drive number the row shows; the block number prints in hex
  // without leading zeros.
  const auto bad = BadBlockRow(BadBlockRecord(3, 0x85, 0x1ABCDEF));
  EXPECT_EQ(bad, (std::vector<std::string>{"3", "ctl: 1 logdrv: 5", "1ABCDEF", "Wed Jan  2 02:03:55 1980"}))
      << "bit 7 of the drive byte is not the drive";
  EXPECT_TRUE(ReqSenseRow(std::vector<uint8_t>(47)).empty()) << "a short record is no row";
}

TEST_F(ErrorRecords, SavedFileAndListing) {
  // Two records and half of a third: the tail is dropped.
  std::vector<uint8_t> temp = BadBlockRecord(0, 1, 0x10);
  const auto second = BadBlockRecord(1, 2, 0x20);
  temp.insert(temp.end(), second.begin(), second.end());
  // The input is now 32 + 32 + 16 = 80 bytes. Two whole records make 64, and the trailer brings
  // the body to 68.
  temp.insert(temp.end(), 16, 0xEE);
  const std::string body = ErrorFileBody(BadBlockKind(), temp);
  ASSERT_EQ(body.size(), 68u);
  EXPECT_EQ(body.substr(64), std::string("\xB2\x68\xDE\x3A", 4));
  EXPECT_EQ(ErrorFileBody(ReqSenseKind(), {}), std::string("\xEC\x67\xDE\x3A", 4)) << "no records: the trailer alone";

  EXPECT_EQ(ErrorListingPath("/logs/errs.bbd"), "/logs/errs_txt.bbd");
  EXPECT_EQ(ErrorListingPath("/logs.d/errs.rsd"), "/logs.d/errs_txt.rsd");
  EXPECT_EQ(ErrorListingPath("/a.b/errs"), "/a.b/errs_txt.") << "the name splits at the last '/'";

  EXPECT_EQ(ErrorListingText(BadBlockKind(), "pci-host", {}),
            "Source: pci-host\n\nSeq     Device Address        Bad Block Number      Time                    \n" +
                std::string(76, '-') + "\n\n");
  // Codes 0x81 and 0x05 reappear as the 13th and 14th sense bytes of the expected row. Only the
  // end of the listing is compared with that row; the heading and the rule are looked for
  // separately.
  const std::string listing =
      ErrorListingText(ReqSenseKind(), "pci-host", {ReqSenseRow(SenseRecord(9, 315626635, 9, 0x81, 0x05))});
  const std::string expected_row =
      "9     ctl: 0 chn: 1 tgt: 3 lun: 0    Vendor specific          "
      "70 00 09 00 00 00 00 0A 00 00 00 00 81 05 00 00   Wed Jan  2 02:03:55 1980\n";
  EXPECT_EQ(listing.substr(listing.size() - expected_row.size()), expected_row);
  EXPECT_NE(listing.find("Seq   Device Address                 Sense Message            Sense Data"), std::string::npos);
  EXPECT_NE(listing.find(std::string(69, '-') + "\n\n"), std::string::npos);
}

TEST_F(ErrorRecords, ReadingAFileBack) {
  const std::string path = dir.file("errs.rsd");
  std::vector<std::vector<uint8_t>> records{{1, 2, 3}};
  EXPECT_EQ(ReadErrorFile(ReqSenseKind(), dir.file("none.rsd"), records), ErrorFileRead::kCannotOpen);

  std::vector<uint8_t> two = SenseRecord(4, 0, 3, 0x11, 0);
  const auto b = SenseRecord(5, 0, 3, 0x11, 0);
  two.insert(two.end(), b.begin(), b.end());
  // The short-tail case holds 48 + 46 bytes of records before its trailer. The trailer must come
  // off before the split: 94 bytes give one record, while all 98 would pass for two.
  struct Case {
    const char *what;
    std::string bytes;
    ErrorFileRead result;
    size_t records;
  } cases[] = {
      {"two records", ErrorFileBody(ReqSenseKind(), two), ErrorFileRead::kOk, 2},
      {"the trailer alone", ErrorFileBody(ReqSenseKind(), {}), ErrorFileRead::kOk, 0},
      {"the other page's trailer", ErrorFileBody(BadBlockKind(), two), ErrorFileRead::kIncompatible, 1},
      {"a short tail before the trailer",
       std::string(reinterpret_cast<const char *>(two.data()), 48 + 46) + std::string("\xEC\x67\xDE\x3A", 4),
       ErrorFileRead::kOk, 1},
      {"shorter than a trailer", "\xEC\x67", ErrorFileRead::kIncompatible, 1},
  };
  for (const Case &c : cases) {
    Write(path, c.bytes);
    // The list is seeded again for each case, so a count of 1 after a refusal is this placeholder
    // still in place, and a count of 0 shows that a good but empty file clears it.
    records = {{1, 2, 3}};
    EXPECT_EQ(ReadErrorFile(ReqSenseKind(), path, records), c.result) << c.what;
    EXPECT_EQ(records.size(), c.records) << c.what << ": a refused file leaves the list as it was";
  }
  Write(path, ErrorFileBody(ReqSenseKind(), two));
  ASSERT_EQ(ReadErrorFile(ReqSenseKind(), path, records), ErrorFileRead::kOk);
  EXPECT_EQ(RecordSequence(records[1]), 5u) << "file order";
}

TEST_F(ErrorRecords, TemporaryFileIsPrivateAndHeldByOneClient) {
  const std::string path = dir.file("ReSensTm.tmp");
  // The file exists before Create, so the checks below also cover a leftover: its old content must
  // go, and a creation mode alone would not change the permissions of an existing file.
  Write(path, "left from before");
  ErrorTempFile mine;
  ASSERT_TRUE(mine.Create(path));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0) << "truncated";
  // Both objects live in one process, so the refusal must work between two opens there; classic
  // fcntl record locks belong to the process and would not give it by themselves.
  ErrorTempFile other;
  EXPECT_FALSE(other.Create(path)) << "a second client is refused";
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_TRUE(mine.Append(bytes));
  EXPECT_TRUE(mine.Append(bytes));
  EXPECT_EQ(mine.ReadAll().size(), 6u);
  mine.Remove();
  EXPECT_NE(stat(path.c_str(), &st), 0) << "removed when the sheet closes";
  // Create does not make the missing folder, and after it fails Append reports failure too.
  ErrorTempFile in_missing_folder;
  EXPECT_FALSE(in_missing_folder.Create(dir.file("gone/ReSensTm.tmp")));
  EXPECT_FALSE(in_missing_folder.Append(bytes));
}

} // namespace
} // namespace hostmaintenance
