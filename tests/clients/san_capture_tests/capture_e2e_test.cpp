// Captures through the relay: the real kivserv answers the header's
// requests, the relay the capture requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <nlohmann/json.hpp>
#include <tuple>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "tests/clients/san_capture_tests/capture_fixture.h"

namespace capturetest {
namespace {

using san::CaptureEntry;
using san::CServerConnection;
namespace ce = san::capture_error;
namespace fs = std::filesystem;

std::vector<uint8_t> FileBytes(const std::string &path) {
  const std::string text = kivtest::read_file(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The header pages of a capture file: up to the page with the trailer.
size_t HeaderPages(const std::vector<uint8_t> &bytes) {
  // The trailer fills the last 20 bytes of a page, so only page ends are looked at. The loop stops
  // at the last whole page, which keeps the span inside the file. A result of 0 means no trailer
  // was found, and callers check for it before using the count.
  for (size_t page = 1; page * kPage <= bytes.size(); ++page)
    if (san::ReadTrailer(std::span(bytes).subspan(page * kPage - 20, 20))) return page;
  return 0;
}

// The header's records, by walking the pages (a pad byte 13 ends a page).
std::vector<std::vector<uint8_t>> HeaderRecords(const std::vector<uint8_t> &bytes, size_t pages) {
  // The first byte of a record gives its type, and the type its length. 10 stands for a
  // controller, 11 for a physical device, 12 for a logical drive and 16 for the record that closes
  // the header.
  const std::map<uint8_t, size_t> sizes = {{1, 64}, {3, 128}, {10, 256}, {11, 128}, {12, 128}, {16, 5}};
  std::vector<std::vector<uint8_t>> records;
  for (size_t page = 0; page < pages; ++page) {
    // Reading starts again at each page boundary, because no record runs over into the next page.
    size_t at = page * kPage;
    while (at < (page + 1) * kPage) {
      const auto size = sizes.find(bytes[at]);
      if (size == sizes.end()) break; // the pad, or the trailer's zeros
      records.emplace_back(bytes.begin() + at, bytes.begin() + at + size->second);
      // Nothing after the closing record belongs to the header. If it is missing the walk ends
      // with the pages, so a test has to look at the type of the last record.
      if (bytes[at] == 16) return records;
      at += size->second;
    }
  }
  return records;
}

class SanCapture : public CaptureTest {
protected:
  // Starts a capture into name and waits until the worker has stored
  // pages pages.
  void StartAndStore(const std::string &name, size_t pages, uint8_t append = 1) {
    admin.SetCaptureFileName(name);
    ASSERT_EQ(admin.StartCapture(append), 0) << admin.m_CommError << " " << admin.m_LastServerError;
    ASSERT_TRUE(clienttest::WaitUntil([&] { return source().Delivered() >= pages; }, std::chrono::seconds(30)));
  }
  // Waits until the worker has written every page delivered so far.
  void WaitWritten(size_t pages) {
    // The worker runs beside the test, and a page the relay has delivered may not be in the file
    // yet. Tests wait here before they stop a capture or look at its results.
    ASSERT_TRUE(clienttest::WaitUntil([&] { return admin.m_Capture.last_written >= pages; },
                                      std::chrono::seconds(30)));
  }
};

// The first argument of PerformanceCapture chooses the action: 1 starts a capture, 0 stops it and
// 2 opens a file for display. An empty name at the start means the temporary file, and the name
// given at the stop is the one it is kept under.
TEST_F(SanCapture, RecordsIntoTheTemporaryFileAndKeepsItUnderTheGivenName) {
  // Three pages of ten entries. Times run from 1000 to 1029 and entry numbers from 0 to 29 without
  // a gap, so a lost or doubled page would show.
  for (uint32_t i = 0; i < 3; ++i) source().Add(DataPage(10, 1000 + 10 * i, 1, 10 * i));
  ASSERT_EQ(admin.PerformanceCapture(1, ""), 0) << admin.m_CommError;
  EXPECT_EQ(admin.m_Capture.file_name, temporary());
  ASSERT_TRUE(fs::exists(temporary()));
  WaitWritten(3);
  ASSERT_EQ(admin.PerformanceCapture(0, "kept.paf"), 0);
  EXPECT_FALSE(fs::exists(temporary()));
  ASSERT_TRUE(fs::exists(file("kept.paf")));
  // One stop request for the whole capture: the worker does not send another when it is ended from
  // outside.
  EXPECT_EQ(source().Requests(san::kCaptureStop), 1);
  EXPECT_FALSE(admin.m_Capture.running);

  // It reads back: the bounds, the count and the entries the relay sent.
  ASSERT_EQ(admin.PerformanceCapture(2, "kept.paf"), 0) << admin.m_CommError;
  EXPECT_EQ(admin.m_Capture.page_count, 3u);
  EXPECT_EQ(admin.m_Capture.entry_count, 30u);
  EXPECT_EQ(admin.m_Capture.first_time, 1000u);
  EXPECT_EQ(admin.m_Capture.last_time, 1029u);
  EXPECT_EQ(admin.m_Capture.start.a, source().start.a);
  // Opening the file gives only the bounds and counts. The entries come into the ring with this
  // call, and 0, 0 loads all 30.
  ASSERT_EQ(admin.LoadCaptureWindow(0, 0), 0);
  EXPECT_EQ(admin.m_Capture.ring.count(), 30u);
  for (uint32_t m = 1; m <= 30; ++m) {
    CaptureEntry e;
    ASSERT_EQ(admin.CopyRingEntry(m, e), 0);
    // CopyRingEntry counts from 1, while the entry numbers the relay put into the first four bytes
    // count from 0.
    EXPECT_EQ(proto::get_u32le(e.data()), m - 1);
  }
}

TEST_F(SanCapture, AStopWithoutANameDeletesAndAnExistingTargetIsKept) {
  source().Add(DataPage(4, 50));
  ASSERT_EQ(admin.PerformanceCapture(1, ""), 0);
  WaitWritten(1);
  ASSERT_EQ(admin.PerformanceCapture(0, ""), 0);
  EXPECT_FALSE(fs::exists(temporary()));

  // The target name is taken before the stop, so keeping the capture under it would overwrite a
  // file.
  ASSERT_TRUE(kivtest::write_file(file("taken.paf"), "mine"));
  source().Add(DataPage(4, 60));
  ASSERT_EQ(admin.PerformanceCapture(1, ""), 0);
  WaitWritten(1);
  // The stop still returns 0: the capture has ended properly, only the rename did not happen.
  ASSERT_EQ(admin.PerformanceCapture(0, "taken.paf"), 0);
  EXPECT_EQ(kivtest::read_file(file("taken.paf")), "mine");
  EXPECT_TRUE(fs::exists(temporary())) << "a refused rename leaves the temporary file";
}

// The temporary file lives in the private data folder, made anew: links
// planted under its name, there or in the working folder, write nothing
// through.
TEST_F(SanCapture, TheTemporaryFileFollowsNoPlantedLink) {
  ASSERT_TRUE(kivtest::write_file(file("victim"), "theirs"));
  ASSERT_TRUE(kivtest::write_file(data.file("victim"), "theirs too"));
  // One link in the working folder and one at the exact path of the temporary file, each pointing
  // to a file whose text is compared at the end.
  fs::create_symlink(file("victim"), file(san::kCaptureTempName));
  fs::create_symlink(data.file("victim"), temporary());
  source().Add(DataPage(4, 70));
  ASSERT_EQ(admin.PerformanceCapture(1, ""), 0) << admin.m_CommError;
  WaitWritten(1);
  // symlink_status looks at the name itself. status would follow a link and report its target as a
  // regular file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(temporary()))) << "a file of its own";
  // Only the owner may read or write the recording while it is under its temporary name.
  EXPECT_EQ(fs::status(temporary()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(admin.PerformanceCapture(0, "kept.paf"), 0);
  EXPECT_EQ(kivtest::read_file(file("victim")), "theirs");
  EXPECT_EQ(kivtest::read_file(data.file("victim")), "theirs too");
  EXPECT_GT(FileBytes(file("kept.paf")).size(), kPage) << "the header and the page, kept under the name";
  // symlink_status also notices a link that points nowhere, which a plain exists would miss.
  EXPECT_FALSE(fs::exists(fs::symlink_status(temporary())));

  // Without a data folder there is nowhere safe to record unnamed.
  context.data_folder.clear();
  EXPECT_EQ(admin.PerformanceCapture(1, ""), -1);
  EXPECT_EQ(admin.m_CommError, ce::kCreate);
}

TEST_F(SanCapture, HeaderRecordsAreTheServersRepliesAndTheTrailerEndsTheHeader) {
  // No pages are queued, so the file holds the header alone and its size must be a whole number of
  // header pages.
  ASSERT_EQ(admin.PerformanceCapture(1, "header.paf"), 0) << admin.m_CommError;
  ASSERT_EQ(admin.PerformanceCapture(0, ""), 0);
  const auto bytes = FileBytes(file("header.paf"));
  const size_t pages = HeaderPages(bytes);
  ASSERT_GT(pages, 0u);
  ASSERT_EQ(bytes.size(), pages * kPage);
  const auto records = HeaderRecords(bytes, pages);
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records.front()[0], 1);
  EXPECT_EQ(records[1][0], 3);
  EXPECT_EQ(records.back()[0], 16);
  // The trailer repeats the three values of the server's reply to the start request.
  const auto trailer = san::ReadTrailer(std::span(bytes).subspan(pages * kPage - 20, 20));
  ASSERT_TRUE(trailer);
  EXPECT_EQ(trailer->a, source().start.a);
  EXPECT_EQ(trailer->b, source().start.b);
  EXPECT_EQ(trailer->c, source().start.c);

  // What the server answers the same requests now.
  CServerConnection direct(context);
  ASSERT_EQ(direct.Login(kAdmin, password, 1), 0);
  ASSERT_EQ(direct.GetControllerList(), 0);
  // The count is copied out because the reply to the next request goes into the same buffer.
  const uint8_t controllers = direct.m_Buffer[8];
  std::vector<std::vector<uint8_t>> want_controllers;
  std::set<std::tuple<int, int, int>> want_devices;
  std::set<std::pair<int, int>> want_drives;
  for (uint8_t i = 0; i < controllers; ++i) {
    ASSERT_EQ(direct.GetControllerInfoNew(i), 0);
    const std::vector<uint8_t> info(direct.m_Buffer.begin(), direct.m_Buffer.begin() + 256);
    want_controllers.push_back(san::ControllerRecord(i, info));
    // The reply gives the loop bounds: byte 36 for the channels, byte 38 for the targets and,
    // further down, byte 26 for the logical drives. A request that fails means there is nothing at
    // that place, and the header must not list it either.
    for (uint8_t j = 0; j < info[36]; ++j)
      for (uint8_t k = 0; k < info[38]; ++k)
        if (direct.GetPhysDeviceInfo(i, j, k, 0) == 0) want_devices.insert({i, j, k});
    for (uint8_t j = 0; j < info[26]; ++j)
      if (direct.GetLogDeviceInfo(i, j) == 0) want_drives.insert({i, j});
  }
  direct.Disconnect();
  std::vector<std::vector<uint8_t>> got_controllers;
  std::set<std::tuple<int, int, int>> got_devices;
  std::set<std::pair<int, int>> got_drives;
  for (const auto &r : records) {
    if (r[0] == 10) got_controllers.push_back(r);
    // Device records carry controller, channel and target in bytes 4 to 6, drive records
    // controller and drive in bytes 5 and 6.
    if (r[0] == 11) got_devices.insert({r[4], r[5], r[6]});
    if (r[0] == 12) got_drives.insert({r[5], r[6]});
  }
  // Controller records are compared byte by byte and in order. For devices and drives only the set
  // of places is compared.
  EXPECT_EQ(got_controllers, want_controllers);
  EXPECT_EQ(got_devices, want_devices);
  // Guards against two empty sets counting as equal.
  EXPECT_FALSE(got_devices.empty());
  EXPECT_EQ(got_drives, want_drives);
  EXPECT_FALSE(got_drives.empty());
}

TEST_F(SanCapture, TheRingTakesDataPagesOnlyAndWaitsWhileNoPageIsNew) {
  // The relay answers once with an unchanged page before each new one, so seven pages mean at
  // least seven waits.
  source().unchanged_before_each = 1;
  source().unchanged_left = 1;
  source().Add(DataPage(20, 100));                 // the first page fills the ring
  // These pages carry time 500, later than any valid entry. If one of them reached the ring,
  // last_time would show it.
  for (uint16_t used : {11, 12, 4093, 65535}) source().Add(PageWithLength(used, 500)); // stored, no entries
  source().Add(OtherPage());                       // stored, no entries
  source().Add(DataPage(5, 200, 1, 20));
  ASSERT_EQ(admin.PerformanceCapture(1, "ring.paf"), 0);
  WaitWritten(7);
  {
    // The worker is still running and changes the ring, so ring and times are read under its lock.
    std::lock_guard hold(context.capture_ring_lock);
    // Only the first and the last page count: 20 + 5 entries, with times from 100 to 204.
    EXPECT_EQ(admin.m_Capture.ring.count(), 25u);
    EXPECT_EQ(admin.m_Capture.first_time, 100u);
    EXPECT_EQ(admin.m_Capture.last_time, 204u);
  }
  const auto sleeps = clock.Sleeps();
  ASSERT_FALSE(sleeps.empty());
  EXPECT_EQ(sleeps.front(), 4000u) << "the worker starts after four seconds";
  EXPECT_GE(std::count(sleeps.begin(), sleeps.end(), 100u), 7) << "one wait for each unchanged page";
  ASSERT_EQ(admin.PerformanceCapture(0, ""), 0);
  const auto bytes = FileBytes(file("ring.paf"));
  const size_t header = HeaderPages(bytes);
  ASSERT_EQ(bytes.size(), (header + 7) * kPage) << "every page delivered is stored";
  // The page before the last is the one that is not a data page, stored byte for byte.
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 2 * kPage, bytes.end() - kPage), OtherPage());
}

TEST_F(SanCapture, FortyThousandEntriesWrapTheRing) {
  // 157 pages of 255 entries: 40,035 entries.
  for (uint32_t i = 0; i < 157; ++i) source().Add(DataPage(255, 1 + 255 * i, 1, 255 * i));
  ASSERT_EQ(admin.PerformanceCapture(1, "wrap.paf"), 0);
  WaitWritten(157);
  std::lock_guard hold(context.capture_ring_lock);
  // The ring holds 40,000 entries, so the last 35 of the 40,035 have overwritten the first 35, and
  // the oldest one left is at index 35.
  EXPECT_EQ(admin.m_Capture.ring.count(), 40000u);
  EXPECT_EQ(admin.m_Capture.ring.oldest(), 35u);
  EXPECT_EQ(admin.m_Capture.first_time, 1u) << "taken once, from the first page";
  // The last page starts at 1 + 255 * 156 = 39,781 and its 255th entry is 254 later.
  EXPECT_EQ(admin.m_Capture.last_time, 40035u);
}

// A host with more devices than one header page can list.
class CaptureOnABigHost : public SanCapture {
protected:
  std::string ScenarioPath() override {
    nlohmann::json scenario = nlohmann::json::parse(kivtest::read_file(Scenario()));
    for (auto &controller : scenario["controllers"]) {
      // Only one controller is extended: 15 more devices at 128 bytes a record add 1,920 bytes to
      // the header.
      if (controller["id"] != "pci0") continue;
      for (int target = 1; target < 16; ++target)
        controller["devices"].push_back(
            {{"channel", 1}, {"target", target}, {"vendor", "KIVSYS"}, {"product", "SIMDISK 36G"}, {"blocks", 71132960}});
    }
    // The extended scenario goes into the test's own folder, and the one the other tests use stays
    // as it is.
    const std::string path = dir.file("big-host.json");
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(kivtest::write_file(path, scenario.dump()));
    return path;
  }
};

TEST_F(CaptureOnABigHost, RingFileModeStartsAnewAfterAHundredPagesBehindTheWholeHeader) {
  // Each page has a single entry whose number is one less than the page's place: page 102 carries
  // 101.
  for (uint32_t i = 0; i < 103; ++i) source().Add(DataPage(1, 10 + i, 1, i));
  admin.SetCaptureFileName("ringfile.paf");
  // An append value of 0 selects the ring file, which begins again after 100 pages; 1 lets the
  // file grow.
  ASSERT_EQ(admin.StartCapture(0), 0);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return source().Delivered() == 103; }, std::chrono::seconds(30)));
  // The counter also passes 3 near the beginning. It means page 103 only because all 103 pages
  // were delivered before this wait.
  ASSERT_TRUE(clienttest::WaitUntil([&] { return admin.m_Capture.page_counter == 3; }, std::chrono::seconds(30)));
  ASSERT_EQ(admin.StopCapture(), 0);
  const auto bytes = FileBytes(file("ringfile.paf"));
  const size_t header = HeaderPages(bytes);
  // With a header of one page the test could not tell whether the new start writes the whole
  // header again or just its first page.
  ASSERT_GT(header, 1u) << "the simulated host's header fills more than one page";
  // Page 101 started the file anew and was dropped; 102 and 103 follow the header.
  ASSERT_EQ(bytes.size(), (header + 2) * kPage);
  // The first entry of a data page starts at byte 12, and its number tells which page this is.
  EXPECT_EQ(proto::get_u32le(&bytes[header * kPage + 12]), 101u);
  EXPECT_EQ(proto::get_u32le(&bytes[(header + 1) * kPage + 12]), 102u);
}

// The ring file starts anew on the file the start opened: a link planted
// under its name before the hundredth page passes writes nothing through,
// and the capture goes on in its own file.
TEST_F(SanCapture, TheRingFileStartsAnewWithoutFollowingALinkPlantedUnderItsName) {
  ASSERT_TRUE(kivtest::write_file(file("victim"), "theirs"));
  for (uint32_t i = 0; i < 50; ++i) source().Add(DataPage(1, 10 + i, 1, i));
  admin.SetCaptureFileName(file("ringfile.paf"));
  ASSERT_EQ(admin.StartCapture(0), 0) << admin.m_CommError;
  // Fifty pages make sure that the file is open and in use but has not reached the point where it
  // starts anew.
  WaitWritten(50);
  // Renaming does not disturb the open file: the worker goes on writing to it under its new name,
  // while the old name now leads to the other file. Opening by name again at page 101 would empty
  // that file.
  fs::rename(file("ringfile.paf"), file("moved.paf"));
  fs::create_symlink(file("victim"), file("ringfile.paf"));
  for (uint32_t i = 50; i < 103; ++i) source().Add(DataPage(1, 10 + i, 1, i));
  ASSERT_TRUE(clienttest::WaitUntil([&] { return admin.m_Capture.page_counter == 3; }, std::chrono::seconds(30)));
  ASSERT_EQ(admin.StopCapture(), 0);
  const std::string victim = kivtest::read_file(file("victim"));
  // Compared inside EXPECT_TRUE so that a failure prints the size and not a whole capture file.
  EXPECT_TRUE(victim == "theirs") << "the link's target now holds " << victim.size() << " bytes";
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file("ringfile.paf"))));
  const auto bytes = FileBytes(file("moved.paf"));
  const size_t header = HeaderPages(bytes);
  ASSERT_GT(header, 0u);
  ASSERT_EQ(bytes.size(), (header + 2) * kPage) << "the header again, then the pages after the dropped one";
  EXPECT_EQ(proto::get_u32le(&bytes[header * kPage + 12]), 101u);
  EXPECT_EQ(proto::get_u32le(&bytes[(header + 1) * kPage + 12]), 102u);
}

TEST_F(SanCapture, ASecondStartWhileOneRunsChangesNothing) {
  source().Add(DataPage(3, 1));
  ASSERT_EQ(admin.PerformanceCapture(1, "first.paf"), 0);
  WaitWritten(1);
  // Counted after the first start, so that any request sent by the second one would show.
  const int starts = source().Requests(san::kCaptureStart);
  EXPECT_EQ(admin.PerformanceCapture(1, "first.paf"), -1);
  EXPECT_EQ(admin.m_CommError, ce::kRunning);
  EXPECT_EQ(source().Requests(san::kCaptureStart), starts);
  {
    // The ring still has its three entries: the refused start has not cleared it.
    std::lock_guard hold(context.capture_ring_lock);
    EXPECT_EQ(admin.m_Capture.ring.count(), 3u);
  }
  EXPECT_EQ(admin.PerformanceCapture(2, "first.paf"), -1) << "no display while a capture runs";
  ASSERT_EQ(admin.PerformanceCapture(0, ""), 0);
  EXPECT_GT(fs::file_size(file("first.paf")), 0u);
}

TEST_F(SanCapture, AWorkerThatFailsLetsTheNextStartRun) {
  source().faults[san::kCaptureFirstPage] = Fault::RecordStatus;
  // The start itself succeeds, because the fault sits in the request for the first page, which the
  // worker sends later.
  ASSERT_EQ(admin.PerformanceCapture(1, "failed.paf"), 0);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return !admin.m_Capture.worker_alive; }));
  EXPECT_FALSE(admin.m_Capture.running);
  EXPECT_EQ(admin.m_Capture.last_record_status, 0xF123u);
  EXPECT_EQ(source().Requests(san::kCaptureStop), 1) << "the worker stops the server itself";
  source().Add(DataPage(2, 7));
  // No close is needed in between: a worker that has ended by itself does not block the next
  // start.
  ASSERT_EQ(admin.PerformanceCapture(1, "again.paf"), 0) << admin.m_CommError;
  WaitWritten(1);
  ASSERT_EQ(admin.PerformanceCapture(0, ""), 0);
}

TEST_F(SanCapture, ARefusedStopLeavesTheWorkerUntilCloseEndsIt) {
  source().Add(DataPage(2, 7));
  ASSERT_EQ(admin.PerformanceCapture(1, "stop.paf"), 0);
  WaitWritten(1);
  source().faults[san::kCaptureStop] = Fault::Status;
  // The server refuses the stop, so the call fails with the server's status and leaves the worker
  // running.
  EXPECT_EQ(admin.StopCapture(), -2);
  EXPECT_EQ(admin.m_LastServerError, 0xF0A0);
  EXPECT_TRUE(admin.m_Capture.worker_alive);
  // The ring and the file go only after the worker has ended.
  EXPECT_EQ(admin.CloseCapture(), 0);
  EXPECT_FALSE(admin.m_Capture.worker_alive);
  EXPECT_FALSE(admin.m_Capture.ring.allocated());
}

TEST_F(SanCapture, AHeaderThatCannotBeWrittenUndoesTheStart) {
  // The controller list is needed for the header, which is written after the server has accepted
  // the start. The capture therefore has to be undone on both sides: one stop request to the
  // server, and the file closed. The file stays behind with no bytes.
  source().failing_command = proto::KIVS_GET_CONTROLLER_LIST;
  EXPECT_EQ(admin.PerformanceCapture(1, "nohead.paf"), -2);
  EXPECT_FALSE(admin.m_Capture.worker_alive);
  EXPECT_FALSE(admin.m_Capture.file);
  EXPECT_EQ(source().Requests(san::kCaptureStop), 1);
  EXPECT_EQ(fs::file_size(file("nohead.paf")), 0u);
}

TEST_F(SanCapture, RefusedStartRepliesAndNames) {
  // Result -2 stands for a reply that is unusable or carries an error of the server, -1 for a
  // failed status in the capture record. Each kind fills a field of its own and leaves the others
  // at 0.
  struct Case {
    Fault fault;
    int result;
    int32_t comm_error, server_error;
    uint32_t record_status;
  } cases[] = {
      {Fault::WrongLength, -2, ce::kTransport, 0, 0},
      {Fault::WrongCode, -2, ce::kTransport, 0, 0},
      {Fault::Status, -2, 0, 0xF0A0, 0},
      {Fault::ErrorByte, -2, 0, 5, 0},
      {Fault::RecordStatus, -1, 0, 0, 0xF123},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.fault));
    // Another command's reply put the link out of step: it was closed.
    if (admin.Socket() == plat::INVALID_SOCKET) {
      ASSERT_EQ(admin.Login(kAdmin, password, 1), 0);
    }
    source().faults[san::kCaptureStart] = c.fault;
    admin.SetCaptureFileName("refused.paf");
    EXPECT_EQ(admin.StartCapture(1), c.result);
    EXPECT_EQ(admin.m_CommError, c.comm_error);
    EXPECT_EQ(admin.m_LastServerError, c.server_error);
    EXPECT_EQ(admin.m_Capture.last_record_status, c.record_status);
    EXPECT_FALSE(admin.m_Capture.worker_alive);
    // The file is created only once the start is accepted, so a refused start leaves none.
    EXPECT_FALSE(fs::exists(file("refused.paf")));
  }
  const int starts = source().Requests(san::kCaptureStart);
  // 260 characters is one more than allowed. The name is checked before anything goes to the
  // server, so the count of start requests stays the same.
  admin.SetCaptureFileName(std::string(260, 'n'));
  EXPECT_EQ(admin.StartCapture(1), -1);
  EXPECT_EQ(admin.m_CommError, ce::kCreate);
  EXPECT_EQ(source().Requests(san::kCaptureStart), starts) << "nothing sent for a name over 259 characters";
  admin.SetCaptureFileName(file("no-such-folder/x.paf"));
  EXPECT_EQ(admin.StartCapture(1), -1);
  EXPECT_EQ(admin.m_CommError, ce::kCreate);
  // This form looks at the free space first, so the same missing folder gives low space here and a
  // create error above.
  EXPECT_EQ(admin.StartCaptureWithHeader(0, 1), -1);
  EXPECT_EQ(admin.m_CommError, ce::kLowSpace) << "a folder that cannot be examined has no free space";
}

TEST_F(SanCapture, TheHeaderFormWritesItsBlockAndReopensForAppending) {
  source().Add(DataPage(3, 9));
  admin.SetCaptureFileName("shooter.paf");
  ASSERT_EQ(admin.StartCaptureWithHeader(7, 1), 0) << admin.m_CommError;
  WaitWritten(1);
  // This sends the stop request of the header form. SignalCaptureStop follows before the file is
  // read.
  ASSERT_EQ(admin.StopCaptureWithHeader(7), 0);
  EXPECT_EQ(source().Requests(san::kCaptureStopHeader), 1);
  ASSERT_EQ(admin.SignalCaptureStop(), 0);
  const auto bytes = FileBytes(file("shooter.paf"));
  // This form writes a block of 512 bytes in place of the header pages, and the data pages follow
  // directly.
  ASSERT_EQ(bytes.size(), 512 + kPage);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 26), "Performance TroubleShooter");
  // In the block, b comes before a.
  EXPECT_EQ(proto::get_u32le(&bytes[64]), source().start.b);
  EXPECT_EQ(proto::get_u32le(&bytes[68]), source().start.a);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 512, bytes.end()), DataPage(3, 9));
  // The capture is closed first, so the start values checked below have to come out of the file's
  // block.
  admin.CloseCapture();
  admin.SetCaptureFileName("shooter.paf");
  ASSERT_EQ(admin.ReopenCaptureForAppend(), 0);
  EXPECT_EQ(admin.m_Capture.start.a, source().start.a);
  EXPECT_EQ(admin.m_Capture.start.c, source().start.c);
}

// Without the relay the capture requests reach kivdrvd, which serves none.
TEST_F(SanCapture, TheRealChainRefusesCaptureRequests) {
  CServerConnection plain(context);
  // Leads both logins past the relay to the real server, so it has to be set before the first of
  // them.
  context.data_port = data_port();
  ASSERT_EQ(plain.Login(kAdmin, password, 1), 0);
  plain.SetCaptureFileName("real.paf");
  // The administrator's request gets through to the driver service, which refuses it in the
  // capture record: result -1 and no file.
  EXPECT_EQ(plain.StartCapture(1), -1);
  EXPECT_EQ(plain.m_Capture.last_record_status, 0xF224u);
  EXPECT_FALSE(fs::exists(file("real.paf")));
  CServerConnection user(context);
  ASSERT_EQ(user.Login(kUser, password, 1), 0);
  user.SetCaptureFileName("real.paf");
  // An ordinary user is refused with a server status instead, which gives -2.
  EXPECT_EQ(user.StartCapture(1), -2);
  EXPECT_EQ(user.m_LastServerError, 0xF080);
  plain.Disconnect();
  user.Disconnect();
}

} // namespace
} // namespace capturetest
