// The serial alert channel that both clients page through: one channel per
// process over plat::SerialPort, a watch thread that posts WM_COMMNOTIFY
// to an owner window while the port is open, writes and reads bounded by
// one second, and a delay that first waits until no write is in progress.
//
// The write-idle flag starts set and only writers change it (clear while a
// write runs, set when it ends), so a read or a delay before any write
// returns; every wait on it is bounded. Waits of the delay sleep on the
// clock's 64-bit millisecond tick, so tests run them on a fake clock.
#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "clients/common/events/comm_line.h"
#include "clients/platform/clock.h"
#include "clients/platform/platform_settings.h"
#include "clients/platform/serial.h"

namespace common {

// The second parameter of every WM_COMMNOTIFY the watch thread posts (its
// first is the port's descriptor).
constexpr intptr_t kCommNotifyParam = 0xFFFE;
// How long a write or a pending read may take.
constexpr int kCommIoTimeoutMs = 1000;

// How a modem control line is driven (the platform's DTR_CONTROL_* and
// RTS_CONTROL_* values).
enum class LineControl : uint8_t { Disable = 0, Enable = 1, Handshake = 2 };

// The platform's device control block as the channel fills it.
struct CommControlBlock {
  uint32_t baud = 0;
  uint8_t byte_size = 8;
  uint8_t parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t stop_bits = 0; // 0 one, 1 one and a half, 2 two
  bool binary = true;
  bool parity_check = true;
  bool out_dsr_flow = false;
  LineControl dtr = LineControl::Enable;
  bool out_cts_flow = false;
  LineControl rts = LineControl::Enable;
  bool out_x = false; // XON/XOFF on output
  bool in_x = false;  // XON/XOFF on input
  uint8_t xon_char = 17;
  uint8_t xoff_char = 19;
  uint16_t xon_limit = 100;
  uint16_t xoff_limit = 100;
  bool operator==(const CommControlBlock &) const = default;
};

// The control block ConfigureCommPort applies for line.
CommControlBlock BuildControlBlock(const CommLineSettings &line);
// What plat::SerialLine can carry of block: DSR flow has no termios form
// and is left out.
plat::SerialLine SerialLineOf(const CommControlBlock &block);

// What the channel needs of its client.
struct CommEnvironment {
  plat::PlatformSettings platform;            // the COM1-COM4 and TELNET devices
  const std::atomic<bool> *closing = nullptr; // the application's closing flag
  plat::Clock *clock = nullptr;               // the system clock when none
};

// The client's alert-settings loader, which may replace the line settings.
using AlertSettingsLoader = std::function<void(CommLineSettings &line)>;

// The channel record (one per process).
struct CommChannel {
  CommChannel() = default;
  ~CommChannel(); // ends the watch thread of a port left open
  CommChannel(const CommChannel &) = delete;
  CommChannel &operator=(const CommChannel &) = delete;

  plat::SerialPort port;
  CommLineSettings line;
  std::atomic<int> connected{0};
  QObject *owner = nullptr; // receives WM_COMMNOTIFY
  CommEnvironment environment;

  std::thread watch;
  std::atomic<bool> watch_running{false}; // the watch thread's "id"
  std::mutex post_lock;                   // the post event
  std::condition_variable post_cv;
  bool post_signalled = true;

  std::mutex io_lock; // one read, write or open/close at a time
  std::atomic<int> write_idle{1};
  std::mutex idle_lock;
  std::condition_variable idle_cv;
};

CommChannel &TheCommChannel();

// InitCommChannel: sets the start values (no port, 19200 baud, 8 data
// bits, no parity, one stop bit, RTS/CTS), takes owner and environment,
// then runs load. Returns 1.
int InitCommChannel(QObject *owner, const AlertSettingsLoader &load, CommEnvironment environment = {});
// CloseCommChannel: closes the port when connected. Returns 1.
int CloseCommChannel();

// OpenCommPort: opens COM<port> (1-4) or the TELNET device (5 and up)
// exclusively, applies the line settings, starts the watch thread and
// raises DTR. 1 open; 0 while the application closes, when the channel is
// already open, for port 0, for TELNET when platform.ini names no device,
// when the device does not open or refuses the settings.
int OpenCommPort();
// ConfigureCommPort: applies the line settings. Nonzero when applied.
int ConfigureCommPort();
// CloseCommPort: ends the watch thread and waits for it, drops DTR,
// purges and closes. Returns 1.
int CloseCommPort();

// ReadCommPort: after any write has ended, reads what is waiting, at most
// max bytes. The count read; 0 when nothing waits, on a closed port, or
// when the read does not finish within a second.
long ReadCommPort(void *buffer, size_t max);
// WriteCommPort: writes length bytes within a second, the write-idle flag
// clear meanwhile. 1 only when every byte went out, else 0.
int WriteCommPort(const void *buffer, size_t length);
// WriteCommByte: as WriteCommPort for one byte, leaving the flag alone.
int WriteCommByte(uint8_t byte);
// CommDelay: waits until no write runs, then WaitTicks(ms). Returns the
// write-idle flag (1).
int CommDelay(uint32_t ms);
// WaitTicks: returns once the channel clock's tick has passed its start
// value plus ms.
void WaitTicks(uint32_t ms);

} // namespace common
