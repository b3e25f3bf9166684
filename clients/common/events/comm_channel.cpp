/*
 * Keeps one process-wide serial channel whose port is opened, configured, read, written and closed
 * under io_lock. InitCommChannel comes first, since OpenCommPort works from the line, owner and
 * environment it stores. While connected is nonzero, a watch thread posts messages to the owner;
 * closing clears connected, wakes that thread and joins it before the port goes. WriteCommPort
 * clears the write-idle flag for its duration, and ReadCommPort and CommDelay wait on that flag
 * before they go on.
 */
#include "clients/common/events/comm_channel.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "clients/platform/window_messages.h"

namespace common {
namespace {

// A waiter gives up on a writer after the longest write and some slack.
constexpr auto kIdleWaitLimit = std::chrono::milliseconds(kCommIoTimeoutMs * 3);
constexpr auto kWatchRound = std::chrono::milliseconds(100);

plat::Clock &ClockOf(const CommChannel &c) {
  return c.environment.clock ? *c.environment.clock : plat::DefaultClock();
}

// Waits (bounded) until no WriteCommPort runs.
void WaitWriteIdle(CommChannel &c) {
  std::unique_lock<std::mutex> hold(c.idle_lock);
  // The result is ignored: after 3 × 1000 ms the caller goes on even if the flag is still clear.
  c.idle_cv.wait_for(hold, kIdleWaitLimit, [&] { return c.write_idle.load() == 1; });
}

void SetWriteIdle(CommChannel &c, int idle) {
  {
    // The flag is atomic, yet it changes under the lock: a waiter that has just tested it but not
    // yet slept would otherwise miss the notify and sleep out the full limit.
    std::lock_guard<std::mutex> hold(c.idle_lock);
    c.write_idle = idle;
  }
  c.idle_cv.notify_all();
}

void SignalPostEvent(CommChannel &c) {
  {
    std::lock_guard<std::mutex> hold(c.post_lock);
    c.post_signalled = true;
  }
  c.post_cv.notify_all();
}

// CommWatchThread: while connected, waits up to 100 ms on the post event
// (created signalled, so the first round does not wait), resets it and
// posts WM_COMMNOTIFY to the owner.
void CommWatchThread(CommChannel &c, uintptr_t descriptor) {
  while (c.connected.load()) {
    {
      std::unique_lock<std::mutex> hold(c.post_lock);
      c.post_cv.wait_for(hold, kWatchRound, [&] { return c.post_signalled || !c.connected.load(); });
      c.post_signalled = false;
    }
    // A close also ends the wait, so connected is tested again before posting.
    if (!c.connected.load()) break;
    plat::PostWindowMessage(c.owner, plat::WM_COMMNOTIFY, descriptor, kCommNotifyParam);
  }
  c.watch_running = false;
}

} // namespace

CommControlBlock BuildControlBlock(const CommLineSettings &line) {
  CommControlBlock b;
  b.baud = line.baud;
  b.byte_size = line.data_bits;
  b.parity = line.parity;
  b.stop_bits = line.stop_bits;
  const bool dsr = line.flow & 1, cts = line.flow & 2, xonxoff = line.flow & 4;
  b.out_dsr_flow = dsr;
  b.dtr = dsr ? LineControl::Handshake : LineControl::Enable;
  b.out_cts_flow = cts;
  b.rts = cts ? LineControl::Handshake : LineControl::Enable;
  b.out_x = b.in_x = xonxoff;
  return b;
}

plat::SerialLine SerialLineOf(const CommControlBlock &b) {
  plat::SerialLine line;
  line.baud = b.baud;
  line.data_bits = b.byte_size;
  line.parity = b.parity;
  line.stop_bits = b.stop_bits;
  // Bit 0 is never set here, so flow 7 comes out as 2 | 4 = 6.
  line.flow = uint8_t((b.out_cts_flow ? 2 : 0) | (b.out_x || b.in_x ? 4 : 0));
  return line;
}

CommChannel::~CommChannel() {
  connected = 0;
  SignalPostEvent(*this);
  // Destroying a std::thread that is still joinable would terminate the process.
  if (watch.joinable()) watch.join();
}

CommChannel &TheCommChannel() {
  static CommChannel channel;
  return channel;
}

int InitCommChannel(QObject *owner, const AlertSettingsLoader &load, CommEnvironment environment) {
  CommChannel &c = TheCommChannel();
  // Closing joins the watch thread, which reads owner without a lock, before owner is replaced
  // below.
  if (c.connected.load()) CloseCommPort();
  c.line = CommLineSettings{};
  c.owner = owner;
  c.environment = std::move(environment);
  c.post_signalled = true;
  SetWriteIdle(c, 1);
  if (load) load(c.line);
  return 1;
}

int CloseCommChannel() {
  if (TheCommChannel().connected.load()) CloseCommPort();
  return 1;
}

int OpenCommPort() {
  CommChannel &c = TheCommChannel();
  if (c.environment.closing && c.environment.closing->load()) return 0;
  std::lock_guard<std::mutex> hold(c.io_lock);
  if (c.connected.load() || c.port.IsOpen()) return 0;
  // Port 0 names COM0, which does not exist; 5 and up name the TELNET
  // device (platform.ini's, when it names one).
  if (c.port.OpenPort(c.environment.platform, c.line.port) != 0) return 0;
  if (c.port.Configure(SerialLineOf(BuildControlBlock(c.line))) != 0) {
    c.port.Close();
    return 0;
  }
  // Set before the thread starts, or its loop could find 0 and end at once.
  c.connected = 1;
  c.post_signalled = true;
  c.watch_running = true;
  try {
    c.watch = std::thread(CommWatchThread, std::ref(c), uintptr_t(c.port.Descriptor()));
  } catch (const std::system_error &) {
    c.connected = 0;
    c.watch_running = false;
    c.port.Close();
    return 0;
  }
  c.port.SetDtr(true); // pseudo-terminals have no DTR
  return 1;
}

int ConfigureCommPort() {
  CommChannel &c = TheCommChannel();
  std::lock_guard<std::mutex> hold(c.io_lock);
  return c.port.Configure(SerialLineOf(BuildControlBlock(c.line))) == 0 ? 1 : 0;
}

int CloseCommPort() {
  CommChannel &c = TheCommChannel();
  c.connected = 0;
  SignalPostEvent(c);
  // Joined before the port closes, so no further message is posted with a closed descriptor.
  if (c.watch.joinable()) c.watch.join();
  std::lock_guard<std::mutex> hold(c.io_lock);
  if (c.port.IsOpen()) {
    c.port.SetDtr(false);
    c.port.Purge();
    c.port.Close();
  }
  return 1;
}

long ReadCommPort(void *buffer, size_t max) {
  CommChannel &c = TheCommChannel();
  // Must come before io_lock: waiting with the lock held would keep the writer from finishing.
  WaitWriteIdle(c);
  std::lock_guard<std::mutex> hold(c.io_lock);
  const size_t waiting = std::min(c.port.Waiting(), max);
  if (!c.port.IsOpen() || waiting == 0) return 0;
  long n = c.port.Read(buffer, waiting, kCommIoTimeoutMs);
  return n > 0 ? n : 0;
}

int WriteCommPort(const void *buffer, size_t length) {
  CommChannel &c = TheCommChannel();
  SetWriteIdle(c, 0);
  long written;
  {
    std::lock_guard<std::mutex> hold(c.io_lock);
    written = c.port.Write(buffer, length, kCommIoTimeoutMs);
  }
  SetWriteIdle(c, 1);
  // A partial write counts as failure: 3 of 5 bytes gives 0, though those 3 went out.
  return written >= 0 && size_t(written) == length ? 1 : 0;
}

int WriteCommByte(uint8_t byte) {
  CommChannel &c = TheCommChannel();
  std::lock_guard<std::mutex> hold(c.io_lock);
  return c.port.Write(&byte, 1, kCommIoTimeoutMs) == 1 ? 1 : 0;
}

int CommDelay(uint32_t ms) {
  CommChannel &c = TheCommChannel();
  WaitWriteIdle(c);
  WaitTicks(ms);
  // Read afresh after the delay, so a WriteCommPort running by then gives 0.
  return c.write_idle.load();
}

void WaitTicks(uint32_t ms) {
  plat::Clock &clock = ClockOf(TheCommChannel());
  const uint64_t end = clock.TickMs() + ms;
  // The remainder is measured again after each sleep: from tick 5000 with ms 250 the end is 5250,
  // and waking at 5240 sleeps 10 more. A clock that never advances would keep this looping.
  for (uint64_t now = clock.TickMs(); now < end; now = clock.TickMs())
    clock.SleepMs(uint32_t(std::min<uint64_t>(end - now, UINT32_MAX)));
}

} // namespace common
