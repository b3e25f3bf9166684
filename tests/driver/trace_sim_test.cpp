// The performance trace and the statistics refresh through vxllib on the
// simulated host: the opening page, the page requests and their data
// areas, pause, the counter records of a statistics pass, and the refresh
// that sends its commands once a second.
#include "devtable_sim.h"

#include <cstring>
#include <functional>

using namespace devsim;

namespace {

json trace_scenario() {
  json pci0 = internal_controller("pci0");
  pci0["devices"] = json::array({disk(0, 0), disk(0, 1)});
  pci0["configuration"] = {{"logical_drives", json::array({{{"number", 0}, {"raid", 1}, {"members", {{0, 0}, {0, 1}}}}})}};
  json pci1 = internal_controller("pci1");
  pci1["devices"] = json::array({disk(1, 2)});
  json s = scenario({pci0, pci1}, false);
  s["rates"] = {{"reads", 10}, {"writes", 5}, {"read_kb", 80}, {"write_kb", 40}};
  return s;
}

struct Reply {
  uint32_t status = 0;
  proto::PerfTraceInfo info;
  Bytes page;
};

// A trace request; `area` bytes of data area (0: none, the pointer is 0).
Reply trace(int fd, uint32_t code, uint32_t page_no = 0, size_t area = 4096, uint8_t interval = 0,
            uint32_t sent = 0) {
  Bytes r = record(code);
  proto::put_u32le(&r[4], sent);
  proto::put_u32le(&r[12], page_no);
  r[17] = interval;
  Bytes data(area, 0);
  Reply out;
  out.status = vxl::vxl_ioctl(fd, code, r.data(), area ? data.data() : nullptr, area);
  out.info = decoded<proto::PerfTraceInfo>(r);
  data.resize(std::min<size_t>(out.info.data_size, area));
  out.page = data;
  return out;
}

// The records of a page, split by their types' lengths.
std::vector<Bytes> records_of(const Bytes &page) {
  static const std::map<uint8_t, size_t> kLength = {{1, 64},  {2, 4},    {5, 4},    {7, 8},   {8, 4},   {10, 256},
                                                     {11, 128}, {12, 128}, {14, 52}, {17, 4},  {0x22, 13}, {0x26, 13},
                                                     {0x2A, 22}, {0x32, 13}, {0x36, 13}, {0x3A, 22}};
  std::vector<Bytes> out;
  for (size_t at = 0; at < page.size();) {
    if (page[at] == 13) break;
    auto it = kLength.find(page[at]);
    if (it == kLength.end() || at + it->second > page.size()) {
      ADD_FAILURE() << "no record type " << int(page[at]) << " at " << at;
      break;
    }
    out.emplace_back(page.begin() + long(at), page.begin() + long(at + it->second));
    at += it->second;
  }
  return out;
}

class TraceRequests : public ScannedDaemonTest {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start(trace_scenario()));
  }
};

// The daemon's clock, seconds.
uint32_t daemon_seconds(int fd) {
  Bytes r = record(proto::QRCIOC_GETSYSTIME);
  vxl::vxl_ioctl(fd, proto::QRCIOC_GETSYSTIME, r.data());
  return proto::get_u32le(&r[4]);
}

} // namespace

TEST_F(TraceRequests, RequestsWithoutATraceAnswerTheirStatuses) {
  EXPECT_EQ(trace(fd_, proto::QRCIOC_PAUSEPERFTRACE).status, st::kPerfPauseNoTrace);
  EXPECT_EQ(trace(fd_, proto::QRCIOC_UNPAUSEPERFTRACE).status, st::kPerfUnpauseNoTrace);
  EXPECT_EQ(trace(fd_, proto::QRCIOC_WAITPERFTRACEDATA).status, st::kPerfWaitNoTrace);
  EXPECT_EQ(trace(fd_, proto::QRCIOC_GETPERFTRACEDATA).status, st::kPerfGetNoTrace);
  EXPECT_EQ(trace(fd_, proto::QRCIOC_FIRSTPERFTRACEDATA).status, st::kPerfFirstNoTrace);
  Bytes r = record(proto::QRCIOC_ENABLECTLPERFTRACE);
  r[16] = 2;
  EXPECT_EQ(vxl::vxl_ioctl(fd_, proto::QRCIOC_ENABLECTLPERFTRACE, r.data(), nullptr, 0), st::kNoSuchController);
  r[16] = 7;
  EXPECT_EQ(vxl::vxl_ioctl(fd_, proto::QRCIOC_DISABLECTLPERFTRACE, r.data(), nullptr, 0), st::kNoSuchController);
}

TEST_F(TraceRequests, FirstEnableOpensPageZero) {
  Reply on = trace(fd_, proto::QRCIOC_ENABLEALLPERFTRACE);
  ASSERT_EQ(on.status, 0u);
  EXPECT_EQ(on.info.last_page_no, 0u);
  EXPECT_NE(on.info.time, 0u);
  EXPECT_EQ(on.info.time10ms, on.info.time * 100);
  Reply first = trace(fd_, proto::QRCIOC_FIRSTPERFTRACEDATA, 99);
  ASSERT_EQ(first.status, 0u);
  EXPECT_EQ(first.info.page_no, 0u);
  Reply get = trace(fd_, proto::QRCIOC_GETPERFTRACEDATA, 0);
  ASSERT_EQ(get.status, 0u);
  EXPECT_EQ(get.page, first.page);

  // What the page must hold: header, time, interval, driver identity,
  // type 2, then every controller, present device and logical drive in
  // use; a time delta may stand between records when the second changed.
  Bytes version = record(proto::QRCIOC_GET_DRIVER_VERSION);
  vxl::vxl_ioctl(fd_, proto::QRCIOC_GET_DRIVER_VERSION, version.data());
  std::vector<Bytes> want = {proto::perf_header(), {}, proto::perf_interval(7),
                             proto::perf_driver_id(decoded<proto::DriverVersion>(version)), proto::perf_type2()};
  for (uint8_t c = 0; c < 2; ++c) want.push_back(proto::perf_controller(controller_info(fd_, c)));
  for (uint32_t i = 0; i < sysinfo(fd_).tka_PhysDevs; ++i)
    want.push_back(proto::perf_physdev(decoded<proto::PhysDevStat>(physdev_by_index(fd_, i, nullptr))));
  Bytes l = ask(fd_, proto::QRCIOC_GETLOGDEVSTATBYINX, [](Bytes &r) { proto::put_u32le(&r[4], 0); });
  want.push_back(proto::perf_logdev(decoded<proto::LogDevStat>(l), want[5]));

  std::vector<Bytes> got;
  for (auto &r : records_of(first.page))
    if (r[0] != 8) got.push_back(r);
  ASSERT_EQ(got.size(), want.size());
  ASSERT_EQ(got[1][0], 7);
  EXPECT_EQ(proto::get_u32le(&got[1][4]) * 100 & 0xFFFFFF, uint32_t(got[1][1]) << 16 | got[1][2] << 8 | got[1][3]);
  for (size_t i = 0; i < want.size(); ++i)
    if (i != 1) {
      EXPECT_EQ(got[i], want[i]) << "record " << i << " type " << int(want[i][0]);
    }
  EXPECT_EQ(records_of(first.page).front(), proto::perf_header());
}

TEST_F(TraceRequests, PagesPauseAndTheirDataAreas) {
  ASSERT_EQ(trace(fd_, proto::QRCIOC_ENABLEALLPERFTRACE).status, 0u);
  const size_t opened = trace(fd_, proto::QRCIOC_GETPERFTRACEDATA).page.size();
  ASSERT_EQ(trace(fd_, proto::QRCIOC_PAUSEPERFTRACE).status, 0u);
  EXPECT_EQ(sysinfo(fd_).tka_TraceState, 1 | 8);
  ASSERT_EQ(trace(fd_, proto::QRCIOC_UNPAUSEPERFTRACE).status, 0u);
  EXPECT_EQ(sysinfo(fd_).tka_TraceState, 3);
  Reply page = trace(fd_, proto::QRCIOC_WAITPERFTRACEDATA, 0); // the page being filled: answered at once
  ASSERT_EQ(page.status, 0u);
  ASSERT_GE(page.page.size(), opened + 4 + 8);
  EXPECT_EQ(page.page[opened], 5);
  const size_t time_at = page.page[opened + 4] == 8 ? opened + 8 : opened + 4;
  EXPECT_EQ(page.page[time_at], 7);
  EXPECT_EQ(trace(fd_, proto::QRCIOC_WAITPERFTRACEDATA, 3).status, st::kEntryNotHeld); // not yet written

  // No data area: nothing follows the record.
  Reply none = trace(fd_, proto::QRCIOC_GETPERFTRACEDATA, 0, 0);
  EXPECT_EQ(none.status, st::kTraceCopyFailed);
  EXPECT_EQ(none.info.data_size, 0u);
  // A data area far larger than a page: the reply stops at what the
  // library reads, and the connection goes on.
  Reply large = trace(fd_, proto::QRCIOC_GETPERFTRACEDATA, 0, 16000, 0, 16000);
  EXPECT_EQ(large.status, 0u);
  EXPECT_EQ(large.page, page.page);
  EXPECT_EQ(sysinfo(fd_).tka_TraceState, 3);

  ASSERT_EQ(trace(fd_, proto::QRCIOC_DISABLEALLPERFTRACE).status, 0u);
  EXPECT_EQ(trace(fd_, proto::QRCIOC_GETPERFTRACEDATA).status, st::kPerfGetNoTrace);
}

namespace {

// The newest journal entry's number.
uint64_t journal_mark(SimDaemon &sim) {
  const auto j = sim.journal(1);
  return j.empty() ? 0 : j.back().seq;
}

// Waits for the first journal entry after `mark` that `wanted` takes; its
// number, 0 after 30 seconds.
uint64_t wait_entry(SimDaemon &sim, uint64_t mark, const std::function<bool(const JournalEntry &)> &wanted) {
  uint64_t found = 0;
  kivtest::wait_until(
      [&] {
        for (const JournalEntry &e : sim.journal())
          if (e.seq > mark && wanted(e)) return (found = e.seq) != 0;
        return false;
      },
      std::chrono::seconds(30));
  return found;
}

// The monitor's health request (a tick begins) and the last command of a
// statistics pass (logical drive 63 of controller 1: the pass has read
// everything).
bool health_request(const JournalEntry &e) { return is_mailbox(e, 17); }
bool pass_end(const JournalEntry &e) {
  return e.where == "/dev/rd/c0d0 #1" && is_mailbox(e, 13) && e.bytes[16] == 63;
}

// The reads of disk 0:0 in each counter record of the page, before and
// after its pause record.
std::pair<std::vector<uint32_t>, std::vector<uint32_t>> disk_reads(const Bytes &page) {
  std::pair<std::vector<uint32_t>, std::vector<uint32_t>> reads;
  bool paused = false;
  for (const Bytes &r : records_of(page)) {
    if (r[0] == 5) paused = true;
    if ((r[0] == 0x22 || r[0] == 0x2A) && r[1] == 0 && r[2] == 0 && r[3] == 0)
      (paused ? reads.second : reads.first).push_back(proto::get_u32le(&r[4]));
  }
  return reads;
}

} // namespace

TEST_F(TraceRequests, AStatisticsPassWritesTheIncrements) {
  ASSERT_EQ(trace(fd_, proto::QRCIOC_ENABLEALLPERFTRACE, 0, 4096, 1).status, 0u); // monitor interval 1 s
  // The first pass after the start only drains the counters; the next
  // traces the increments of its interval.
  const uint64_t drained = wait_entry(*sim_, journal_mark(*sim_), pass_end);
  ASSERT_NE(drained, 0u);
  ASSERT_TRUE(sim_->control({{"cmd", "step"}, {"ms", 10000}})["ok"].get<bool>());
  ASSERT_NE(wait_entry(*sim_, drained, pass_end), 0u);
  Reply page = trace(fd_, proto::QRCIOC_GETPERFTRACEDATA, 0);
  ASSERT_EQ(page.status, 0u);
  std::map<std::array<uint8_t, 4>, Bytes> counters;
  for (auto &r : records_of(page.page))
    if (r[0] >= 0x20 && r[0] <= 0x3B) counters[{r[0], r[1], r[2], r[3]}] = r;
  // Each disk: 100 reads, 800 KB, 50 writes, 400 KB; controller 1's on channel 1.
  const Bytes disk_counts = {0, 0, 0, 0, 100, 0, 0, 0, 0x20, 3, 0, 0, 50, 0, 0, 0, 0x90, 1, 0, 0, 0, 0};
  for (std::array<uint8_t, 4> key : {std::array<uint8_t, 4>{0x2A, 0, 0, 0}, {0x2A, 0, 1, 0}, {0x2A, 1 * 32 + 1, 2, 0}}) {
    ASSERT_TRUE(counters.count(key)) << int(key[1]) << "," << int(key[2]);
    Bytes want = disk_counts;
    std::copy(key.begin(), key.end(), want.begin());
    EXPECT_EQ(counters[key], want);
  }
  // The RAID 1 drive: twice a disk's, and half its reads hit the cache.
  ASSERT_TRUE(counters.count({0x3A, 0, 0, 0}));
  const Bytes &ld = counters[{0x3A, 0, 0, 0}];
  EXPECT_EQ(proto::get_u32le(&ld[4]), 200u);
  EXPECT_EQ(proto::get_u32le(&ld[8]), 1600u);
  EXPECT_EQ(proto::get_u32le(&ld[12]), 100u);
  EXPECT_EQ(proto::get_u32le(&ld[16]), 800u);
  EXPECT_EQ(ld[20], 50);
  EXPECT_EQ(ld[21], 0);
}

// The controllers count I/O between the monitor's passes: the first pass
// after the trace starts holds the I/O since the enable (up to the
// monitor's old 7-second sleep), the first after a resume that of the
// pause. Those passes only drain the counters: every traced pass holds one
// interval's I/O.
TEST_F(TraceRequests, EveryTracedPassHoldsOneIntervalsIO) {
  const auto step = [&](int ms) { ASSERT_TRUE(sim_->control({{"cmd", "step"}, {"ms", ms}})["ok"].get<bool>()); };
  // Just after a tick: the next one comes 7 seconds later.
  ASSERT_NE(wait_entry(*sim_, journal_mark(*sim_), health_request), 0u);
  ASSERT_EQ(trace(fd_, proto::QRCIOC_ENABLEALLPERFTRACE, 0, 4096, 1).status, 0u); // monitor interval 1 s
  const uint64_t enabled = journal_mark(*sim_);
  step(5000); // 50 reads a disk before the first pass
  uint64_t end = wait_entry(*sim_, enabled, pass_end);
  ASSERT_NE(end, 0u);
  step(1000); // 10 reads: the next pass comes a second after this one
  ASSERT_NE(end = wait_entry(*sim_, end, pass_end), 0u);

  ASSERT_EQ(trace(fd_, proto::QRCIOC_PAUSEPERFTRACE).status, 0u);
  step(10000); // 100 reads while paused
  ASSERT_EQ(trace(fd_, proto::QRCIOC_UNPAUSEPERFTRACE).status, 0u);
  ASSERT_NE(end = wait_entry(*sim_, end, pass_end), 0u);
  step(1000);
  ASSERT_NE(end = wait_entry(*sim_, end, pass_end), 0u);

  const Reply page = trace(fd_, proto::QRCIOC_GETPERFTRACEDATA, 0);
  ASSERT_EQ(page.status, 0u);
  const auto [started, resumed] = disk_reads(page.page);
  EXPECT_EQ(started, std::vector<uint32_t>{10}) << "the first traced reads are one second's";
  EXPECT_EQ(resumed, std::vector<uint32_t>{10}) << "the paused seconds' reads are not traced";
}

// A new interval while the monitor sleeps the old one: the pass that ends
// that sleep only drains the counters (the old interval's I/O) and marks
// its time, then the interval record. The delta after the record spans one
// new interval and the reads after it are that interval's.
TEST_F(TraceRequests, ANewIntervalBeginsWhereItsMeasuringDoes) {
  const auto step = [&](int ms) { ASSERT_TRUE(sim_->control({{"cmd", "step"}, {"ms", ms}})["ok"].get<bool>()); };
  ASSERT_EQ(trace(fd_, proto::QRCIOC_ENABLEALLPERFTRACE, 0, 4096, 1).status, 0u); // monitor interval 1 s
  uint64_t end = wait_entry(*sim_, journal_mark(*sim_), pass_end);                 // drains
  ASSERT_NE(end, 0u);
  step(1000);
  ASSERT_NE(end = wait_entry(*sim_, end, pass_end), 0u); // a second's reads
  Bytes interval = record(proto::QRCIOC_SETTRACEINTERVAL);
  proto::put_u32le(&interval[4], 2);
  ASSERT_EQ(vxl::vxl_ioctl(fd_, proto::QRCIOC_SETTRACEINTERVAL, interval.data()), 0u);
  step(1000); // the old sleep ends
  ASSERT_NE(end = wait_entry(*sim_, end, pass_end), 0u);
  for (int pass = 0; pass < 2; ++pass) { // the second ends the first one's writing
    step(2000);
    ASSERT_NE(end = wait_entry(*sim_, end, pass_end), 0u);
  }

  const Reply page = trace(fd_, proto::QRCIOC_GETPERFTRACEDATA, 0);
  ASSERT_EQ(page.status, 0u);
  const std::vector<Bytes> records = records_of(page.page);
  const auto is_disk = [](const Bytes &r) { return (r[0] == 0x22 || r[0] == 0x2A) && r[1] == 0 && r[2] == 0; };
  size_t at = records.size(); // the new interval's record: the last one
  while (at > 0 && records[at - 1][0] != 17) --at;
  ASSERT_GT(at, 0u);
  --at;
  ASSERT_LT(at + 2, records.size());
  ASSERT_GE(at, 2u);
  // Trace times are whole seconds of the daemon's clock: a monitor's
  // sleep of n seconds, begun within a second, spans n or n + 1 of them.
  const auto delta = [](const Bytes &r) { return r[0] == 8 ? int(proto::get_u16le(&r[2])) : -1; };
  EXPECT_TRUE(records[at - 2][0] >= 0x20 && records[at - 2][0] <= 0x3B) << "the last pass's counters";
  EXPECT_GE(delta(records[at - 1]), 100) << "the drain's time: the old second's sleep after the last pass";
  EXPECT_LE(delta(records[at - 1]), 200);
  EXPECT_EQ(records[at], (Bytes{17, 0, 200, 0}));
  EXPECT_GE(delta(records[at + 1]), 200) << "the new interval's first pass";
  EXPECT_LE(delta(records[at + 1]), 300);
  size_t first = at + 1;
  while (first < records.size() && !is_disk(records[first])) ++first;
  ASSERT_LT(first, records.size());
  EXPECT_EQ(proto::get_u32le(&records[first][4]), 20u) << "two seconds' reads";
}

TEST_F(TraceRequests, RefreshesWithinOneSecondSendTheCommandsOnce) {
  const std::string where = "/dev/rd/c0d0 #0";
  const size_t per_refresh = 2 * 16; // channels x targets, one LUN
  for (bool concurrent : {false, true}) {
    bool done = false;
    for (int attempt = 0; attempt < 5 && !done; ++attempt) {
      // Start at a fresh second, so the first request refreshes.
      const uint32_t s0 = daemon_seconds(fd_);
      while (daemon_seconds(fd_) == s0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const size_t before = count_mailbox(sim_->journal(), where, 15);
      const uint32_t second = daemon_seconds(fd_);
      if (concurrent) {
        int other = sim_->open();
        std::thread t([other] { physdev_request(other, proto::QRCIOC_GETPHYSDEVSTAT, 0, 0, 0, 0, nullptr); });
        physdev_request(fd_, proto::QRCIOC_GETPHYSDEVSTAT, 0, 0, 1, 0, nullptr);
        t.join();
      } else {
        physdev_request(fd_, proto::QRCIOC_GETPHYSDEVSTAT, 0, 0, 0, 0, nullptr);
        physdev_request(fd_, proto::QRCIOC_GETPHYSDEVSTAT, 0, 0, 1, 0, nullptr);
      }
      if (daemon_seconds(fd_) != second) continue; // straddled a second: try again
      EXPECT_EQ(count_mailbox(sim_->journal(), where, 15) - before, per_refresh) << "concurrent " << concurrent;
      done = true;
    }
    EXPECT_TRUE(done);
  }
}
