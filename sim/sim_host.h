// The simulated host behind the host-devices seam: the kernel array
// driver's device with the internal controllers, and one SCSI generic
// device per external controller path, plain disk and JBOD enclosure. Every
// call runs under one lock; time is the simulated clock.
#pragma once

#include "platform/host_devices.h"
#include "sim/clock.h"
#include "sim/commands.h"
#include "sim/model.h"

#include <array>
#include <deque>
#include <span>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>

namespace sim {

// The host's one lock: commands hold it for well under a microsecond, so a
// thread that finds it taken spins a while before it sleeps (glibc's
// adaptive mutex), rather than paying a sleep and a wake-up for it.
class SpinThenWaitMutex {
public:
  SpinThenWaitMutex() {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&m_, &a);
    pthread_mutexattr_destroy(&a);
  }
  ~SpinThenWaitMutex() { pthread_mutex_destroy(&m_); }
  SpinThenWaitMutex(const SpinThenWaitMutex &) = delete;
  SpinThenWaitMutex &operator=(const SpinThenWaitMutex &) = delete;
  void lock() { pthread_mutex_lock(&m_); }
  void unlock() { pthread_mutex_unlock(&m_); }

private:
  pthread_mutex_t m_;
};

// A command failure armed by the control tool.
struct Injection {
  enum class Match { SubOpcode, Opcode, Cdb } match = Match::SubOpcode;
  // Status: a refusal (sense key 9, the status in sense bytes 12-13);
  // Sense: a check condition with senseKey, asc and ascq; KernelResult
  // (internal controllers): the kernel array driver's result, no sense.
  enum class Mode { Status, NoSense, Transport, UnitAttention, Sense, KernelResult } mode = Mode::Status;
  std::string controller;  // id
  uint8_t code = 0;
  uint16_t status = st::kBusy;
  uint8_t senseKey = 0, asc = 0, ascq = 0;
  int32_t kernelResult = 0;
  uint32_t count = 1;
  uint32_t skip = 0;       // matching commands let through before the first failure
};

// (Fixed-size fields: a command adds one under the host's lock, and nothing
// there should allocate.)
struct JournalEntry {
  uint64_t ms = 0;
  std::string where;  // "/dev/sg1" or "/dev/rd/c0d0 #0"
  const char *kind = ""; // "cdb" or "mailbox"
  static constexpr size_t kMaxBytes = 32; // a mailbox's first 32 bytes, a CDB
  std::array<uint8_t, kMaxBytes> stored{};
  uint8_t size = 0;
  uint32_t status = 0;  // as the platform layer packs it
  uint64_t seq = 0;     // counts every entry ever made, from 1
  const char *why = nullptr;  // a refusal's reason (a literal), if the command gave one
  std::span<const uint8_t> bytes() const { return {stored.data(), size}; }
};

class SimHost : public host::HostDevices {
public:
  explicit SimHost(std::unique_ptr<Host> model);
  ~SimHost() override;

  // HostDevices.
  int open(const std::string &path, int flags) override;
  int close(int fd) override;
  int ioctl(int fd, unsigned long request, std::span<uint8_t> record, host::IoctlBuffers buffers) override;
  ssize_t read(int fd, std::span<uint8_t> buffer) override;
  ssize_t write(int fd, std::span<const uint8_t> buffer) override;
  int listFolder(const std::string &path, std::vector<std::string> &names) override;
  int readLines(const std::string &path, std::vector<std::string> &lines) override;
  int waitMs(uint32_t ms) override;
  uint64_t monotonicMs() override;

  // Called (under the lock) after anything the state file keeps changed.
  void setPersist(std::function<void()> persist) { persist_ = std::move(persist); }

  // Runs fn on the model under the lock, after the due operations ran;
  // fn returns true when it changed what the state file keeps.
  template <typename Fn> auto withModel(Fn fn) {
    std::lock_guard<SpinThenWaitMutex> hold(lock_);
    catchUp();
    return fn(*model_, clock_);
  }
  void persistLocked() { if (persist_) persist_(); }

  // Control-tool helpers (lock held by the caller through withModel).
  std::vector<Injection> &injections() { return injections_; }
  std::map<std::string, uint32_t> &unitAttentions() { return unitAttentions_; }
  const std::deque<JournalEntry> &journal() const { return journal_; }

  Host &modelUnlocked() { return *model_; }
  SimClock &clockUnlocked() { return clock_; }

private:
  struct OpenFile {
    bool kernel = false;
    std::string sg;                // entry name of an sg device
    std::vector<uint8_t> reply;    // the reply to the last request
  };
  struct Outcome {                 // how a command ended
    uint8_t scsiStatus = 0;        // SAM status byte
    uint8_t hostStatus = 0;        // transport failure
    std::array<uint8_t, 64> sense{};
    bool hasSense = false;
    int32_t kernelResult = 0;      // kernel path: a result of its own in place of the SCSI status
    std::vector<uint8_t> data;     // returned data, at most the allocation
    const char *why = nullptr;     // the refusal's reason, for the journal
  };

  // Runs the operations due by now and notes the time in nowMs_, which the
  // commands that follow under the same lock take as theirs.
  void catchUp();
  int kernelIoctl(unsigned long request, std::span<uint8_t> record, host::IoctlBuffers buffers);
  Outcome runSg(const std::string &sg, std::span<const uint8_t> cdb, std::span<const uint8_t> dataOut,
                uint32_t allocation);
  Outcome runController(Controller &c, std::span<const uint8_t> cdb, std::span<const uint8_t> dataOut,
                        uint32_t allocation);
  Outcome runCommand(CommandContext &ctx, const CommandRow *row);
  void undoRefused(CommandContext &ctx, const CommandRow *row);
  const Injection *takeInjection(const Controller &c, Injection::Match match, uint8_t code);
  static bool injected(const Injection *inj, Outcome &out);
  // Keeps at most JournalEntry::kMaxBytes of bytes.
  void addJournal(std::string where, const char *kind, std::span<const uint8_t> bytes, uint32_t status,
                  const char *why = nullptr);

  std::unique_ptr<Host> model_;
  SimClock clock_;
  uint64_t nowMs_ = 0;
  SpinThenWaitMutex lock_;
  std::map<int, OpenFile> files_;
  int nextFd_ = 1000;
  std::vector<Injection> injections_;
  std::map<std::string, uint32_t> unitAttentions_;
  std::deque<JournalEntry> journal_;
  uint64_t journalCount_ = 0;
  std::function<void()> persist_;
};

// SCSI sense helpers (SPC fixed format).
void setSense(std::array<uint8_t, 64> &sense, uint8_t key, uint8_t asc, uint8_t ascq);
// Packs an outcome as the platform layer would (for the journal).
uint32_t packOutcome(uint8_t scsiStatus, bool hasSense, const std::array<uint8_t, 64> &sense, uint8_t hostStatus);

} // namespace sim
