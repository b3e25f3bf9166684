// The platform layer on the real backend: a temporary folder of plain files
// stands for the system's "/", and the sleep is the system's.
#include "platform/bus_scan.h"
#include "platform/device_io.h"
#include "platform/host_devices.h"
#include "platform/raw_tables.h"
#include "platform/real_host.h"
#include "platform/status.h"
#include "platform/trace.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <pthread.h>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class RealBackend : public ::testing::Test {
protected:
  void SetUp() override {
    root = dir.path();
    ASSERT_EQ(::mkdir(dir.file("dev").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("etc").c_str(), 0700), 0);
    for (const char *name : {"sg0", "sg1", "null"}) ASSERT_TRUE(kivtest::write_file(root + "/dev/" + name, ""));
    real = std::make_unique<host::RealHost>(root);
    host::setHostDevices(real.get());
    psResetRawTables();
    kernelDeviceHandle = -1;
    discoveryFilePath = "/etc/";
    KelTraceClassesClear(1);
  }
  void TearDown() override {
    host::setHostDevices(nullptr);
    psResetRawTables();
  }
  kivtest::TempDir dir{"kiv-real-"};
  std::string root;
  std::unique_ptr<host::RealHost> real;
};

TEST_F(RealBackend, PlainFilesAreNoControllers) {
  EXPECT_EQ(psBusScan(0xB, 0), 0u);
  EXPECT_EQ(psGetNumRawControllers(), 0u);
  EXPECT_EQ(kernelDeviceHandle, -1);
  // A command to a plain file gets no reply: a failure without sense.
  std::strcpy(ctlrHandle[0].name, "/dev/sg0");
  const uint8_t testUnitReady[6] = {};
  EXPECT_EQ(psSendCdb(0, testUnitReady, 6, 0, nullptr, 0, nullptr), PS_FAILED_NO_SENSE);
}

TEST_F(RealBackend, VendorListLinesLoseWhatPasses131Characters) {
  EXPECT_EQ(psEvalJBODCandidateID("KIVSYS", 6), PS_NOT_CONTROLLER);  // no list
  std::string longLine(131, 'A');
  ASSERT_TRUE(kivtest::write_file(root + "/etc/oemvendr.ids", "OTHER\n" + longLine + "IGNORED\n"));
  std::string id = longLine + "xyz";
  EXPECT_EQ(psEvalJBODCandidateID(id.c_str(), id.size()), 0u);
  EXPECT_EQ(psEvalJBODCandidateID("other vendor", 12), 0u);
  EXPECT_EQ(psEvalJBODCandidateID("OTHE", 4), PS_NOT_CONTROLLER);
}

void onSignal(int) {}

std::atomic<bool> g_wait_noticed{false};

// Whether thread tid of this process is blocked in a system call (its
// "syscall" file names the call's number rather than "running").
bool BlockedInACall(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string first;
  return in >> first && first != "running" && first.find_first_not_of("0123456789") == std::string::npos;
}

TEST_F(RealBackend, SleepGoesOnAfterASignal) {
  struct sigaction action {};
  action.sa_handler = onSignal;  // no SA_RESTART: the wait is interrupted
  struct sigaction old;
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
  pthread_t self = pthread_self();
  const pid_t tid = gettid();
  // The signal comes once the wait has begun: after the backend's notice,
  // with the thread blocked in its wait.
  g_wait_noticed = false;
  host::setWaitNotice([] { g_wait_noticed = true; });
  std::thread poke([self, tid] {
    kivtest::wait_until([&] { return g_wait_noticed.load() && BlockedInACall(tid); }, std::chrono::seconds(10));
    pthread_kill(self, SIGUSR1);
  });
  auto start = std::chrono::steady_clock::now();
  uint32_t result = psSleepMs(1500);
  auto slept = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  poke.join();
  host::setWaitNotice(nullptr);
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(result, 0u);
  // The rest of the wait is counted on a millisecond clock, so the whole
  // may fall short by less than one millisecond.
  EXPECT_GE(slept.count(), 1499);
  EXPECT_LT(slept.count(), 2500);
}

} // namespace

namespace {

TEST_F(RealBackend, DeviceFileSystemTreeIsWalked) {
  EXPECT_EQ(psBusScanUlmarDevfs(), PS_CANNOT_OPEN);
  std::string lun = root + "/dev/scsi/host0/bus0/target1/lun0";
  ASSERT_EQ(std::system(("mkdir -p '" + lun + "'").c_str()), 0);
  ASSERT_TRUE(kivtest::write_file(lun + "/generic", ""));
  ASSERT_EQ(KelTraceRedirectFile(dir.file("trace.log").c_str()), 0u);
  KelTraceClassesAdd(KEL_TRACE_ERROR);
  EXPECT_EQ(psBusScanUlmarDevfs(), 0u);
  KelTraceClassesClear(1);
  redirectFullFileName[0] = 0;
  EXPECT_EQ(psGetNumRawControllers(), 0u);  // a plain file has no SCSI address
  EXPECT_NE(kivtest::read_file(dir.file("trace.log")).find("SCSI address of /dev/scsi/host0/bus0/target1/lun0/generic"),
            std::string::npos);
}

} // namespace
