/*
 * Starts one thread per list position and keeps each in a slot next to a done flag. The thread
 * shares ownership of that flag, so it can still set it after the pool is gone. Start and a
 * successful WaitAll join the threads whose flag is set; DetachAll, also run by the destructor,
 * lets the others go.
 */
#include "clients/common/link/probe_threads.h"

#include <system_error>

namespace common {
namespace {
constexpr uint32_t kPollMs = 5;
std::atomic<int> g_running_probes{0};
} // namespace

ProbeThreadPool::~ProbeThreadPool() { DetachAll(); }

void ProbeThreadPool::ForgetEnded() {
  std::vector<Slot> kept;
  for (Slot &slot : slots_) {
    if (slot.done->load()) slot.thread.join();
    else kept.push_back(std::move(slot));
  }
  slots_ = std::move(kept);
}

int ProbeThreadPool::Start(size_t count, size_t *next, const JobFor &job_for, std::vector<size_t> *failed) {
  ForgetEnded();
  int started = 0;
  // A thread that ends during this loop keeps its slot until the next ForgetEnded, so its place is
  // not reused within this call.
  while (*next < count && slots_.size() < kMaxProbeThreads) {
    const size_t position = (*next)++;
    auto done = std::make_shared<std::atomic<bool>>(false);
    ++g_running_probes;
    try {
      std::thread thread([job = job_for(position), done] {
        job();
        // The count drops before done is set, so once WaitAll returns true, none of this pool's
        // joined threads is still counted by RunningProbeThreads.
        --g_running_probes;
        done->store(true);
      });
      slots_.push_back(Slot{std::move(thread), std::move(done)});
      ++started;
    } catch (const std::system_error &) {
      --g_running_probes;
      if (failed) failed->push_back(position);
    }
  }
  return started;
}

size_t ProbeThreadPool::Running() const {
  size_t running = 0;
  for (const Slot &slot : slots_) running += slot.done->load() ? 0 : 1;
  return running;
}

bool ProbeThreadPool::WaitAll(uint32_t timeout_ms, plat::Clock &clock) {
  const uint64_t deadline = clock.TickMs() + timeout_ms;
  while (Running() != 0 && clock.TickMs() < deadline) clock.SleepMs(kPollMs);
  if (Running() != 0) return false;
  ForgetEnded();
  return true;
}

void ProbeThreadPool::DetachAll() {
  for (Slot &slot : slots_)
    if (slot.thread.joinable()) slot.thread.detach();
  slots_.clear();
}

int RunningProbeThreads() { return g_running_probes.load(); }

} // namespace common
