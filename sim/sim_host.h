// The simulated host behind the host-devices seam: the kernel array
// driver's device with the internal controllers, and one SCSI generic
// device per external controller path, plain disk and JBOD enclosure. Every
// call runs under one lock; time is the simulated clock.
#pragma once

#include "platform/host_devices.h"
#include "sim/clock.h"
#include "sim/commands.h"
#include "sim/model.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace sim {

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

struct JournalEntry {
  uint64_t ms = 0;
  std::string where;  // "/dev/sg1" or "/dev/rd/c0d0 #0"
  std::string kind;   // "cdb" or "mailbox"
  std::vector<uint8_t> bytes;
  uint32_t status = 0;  // as the platform layer packs it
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
    std::lock_guard<std::mutex> hold(lock_);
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
  };

  void catchUp();
  int kernelIoctl(unsigned long request, std::span<uint8_t> record, host::IoctlBuffers buffers);
  Outcome runSg(const std::string &sg, std::span<const uint8_t> cdb, std::span<const uint8_t> dataOut,
                uint32_t allocation);
  Outcome runController(Controller &c, std::span<const uint8_t> cdb, std::span<const uint8_t> dataOut,
                        uint32_t allocation);
  Outcome runCommand(CommandContext &ctx, const CommandRow *row);
  const Injection *takeInjection(const Controller &c, Injection::Match match, uint8_t code);
  static bool injected(const Injection *inj, Outcome &out);
  void addJournal(const std::string &where, const std::string &kind, std::span<const uint8_t> bytes, uint32_t status);

  std::unique_ptr<Host> model_;
  SimClock clock_;
  std::mutex lock_;
  std::map<int, OpenFile> files_;
  int nextFd_ = 1000;
  std::vector<Injection> injections_;
  std::map<std::string, uint32_t> unitAttentions_;
  std::deque<JournalEntry> journal_;
  std::function<void()> persist_;
};

// SCSI sense helpers (SPC fixed format).
void setSense(std::array<uint8_t, 64> &sense, uint8_t key, uint8_t asc, uint8_t ascq);
// Packs an outcome as the platform layer would (for the journal).
uint32_t packOutcome(uint8_t scsiStatus, bool hasSense, const std::array<uint8_t, 64> &sense, uint8_t hostStatus);

} // namespace sim
