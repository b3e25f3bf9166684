/*
 * Runs a loopback relay in which an acceptor thread gives each client a serving thread and a
 * server connection of its own. Frames move in lockstep: a request is read whole, then either
 * answered here from the page source or sent on, with one reply carried back before the next
 * request is read. The page source is shared with the test thread under its own lock, and waiting
 * threads look at the stop flag every 100 ms so that the destructor can join them.
 */
#include "tests/clients/san_capture_tests/capture_relay.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "clients/san/link/capture_state.h"
#include "protocol/bytes.h"
#include "protocol/framing.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"
#include "tests/support/ports.h"

namespace capturetest {

using namespace proto;

namespace {

constexpr size_t kFrameMax = 65536;
constexpr size_t kCaptureFrame = 96;
constexpr uint8_t kReplyCode = kivs_reply_code(KIVS_REMOTEIOCTL);

// An inclusive range test, so it holds only while the start-header and next-page codes are the
// lowest and highest of the capture codes.
bool IsCaptureCode(uint32_t code) { return code >= san::kCaptureStartHeader && code <= san::kCaptureNextPage; }

// Reads one kivs frame (its length word first). False when the peer has
// gone or the length is out of bounds.
bool ReadFrame(int fd, std::vector<uint8_t> &frame, const std::atomic<bool> &stop) {
  frame.assign(kKivsHdrSize, 0);
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    const int n = ::poll(&p, 1, 100);
    // Tested after each wait, before the result of poll, so a stop wins even when bytes are
    // waiting. Once the header read begins the flag is not looked at again for this frame.
    if (stop) return false;
    if (n > 0) break;
    if (n < 0 && errno != EINTR) return false;
  }
  if (recv_exact(fd, frame.data(), kKivsHdrSize) != ssize_t(kKivsHdrSize)) return false;
  const uint32_t length = get_u32le(frame.data());
  // The length counts the header too. The lower bound keeps the unsigned subtraction below from
  // wrapping round to a huge count.
  if (length < kKivsHdrSize || length > kFrameMax) return false; // checked before it sizes anything
  frame.resize(length);
  return recv_exact(fd, frame.data() + kKivsHdrSize, length - kKivsHdrSize) == ssize_t(length - kKivsHdrSize);
}

bool Send(int fd, const std::vector<uint8_t> &bytes) {
  return send_all(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

} // namespace

void PageSource::Add(std::vector<uint8_t> page) {
  std::lock_guard hold(lock);
  pages.push_back(std::move(page));
}

size_t PageSource::Delivered() {
  std::lock_guard hold(lock);
  return delivered;
}

int PageSource::Requests(uint32_t code) {
  std::lock_guard hold(lock);
  // Indexing the map adds a zero for a code not seen yet, so such a code reads as 0 requests.
  return requests[code];
}

// With n = 2 and time = 100 the used length is 12 + 32 = 44, and the entries start at bytes 12 and
// 28 with time stamps 100 and 101. The last eight bytes of each entry stay zero.
std::vector<uint8_t> DataPage(size_t n, uint32_t time, uint32_t step, uint32_t first_index) {
  std::vector<uint8_t> page(san::kCapturePageSize, 0);
  page[0] = 7;
  put_u16le(&page[10], uint16_t(12 + 16 * n));
  for (size_t i = 0; i < n; ++i) {
    put_u32le(&page[12 + 16 * i], uint32_t(first_index + i));
    put_u32le(&page[12 + 16 * i + 4], uint32_t(time + i * step));
  }
  return page;
}

std::vector<uint8_t> PageWithLength(uint16_t used_length, uint32_t time) {
  // All 255 entries are written whatever the length says, so the length word can disagree with the
  // contents on purpose.
  std::vector<uint8_t> page = DataPage(255, time);
  put_u16le(&page[10], used_length);
  return page;
}

std::vector<uint8_t> OtherPage() {
  std::vector<uint8_t> page(san::kCapturePageSize, 0x5A);
  page[0] = 1;
  page[8] = 2;
  return page;
}

CaptureRelay::CaptureRelay(uint16_t server_port) : server_port_(server_port) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  // The port is left 0 in the bind, so the system picks a free one and getsockname reads it back.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&addr), &size) != 0)
    throw std::runtime_error("capture relay: no listening socket");
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

CaptureRelay::~CaptureRelay() {
  stop_ = true;
  // The acceptor is the one thread that adds to threads_, so it must end before the list is walked
  // and before the listener is closed.
  acceptor_.join();
  ::close(listener_);
  std::lock_guard hold(threads_lock_);
  for (auto &t : threads_) t.join();
}

void CaptureRelay::Accept() {
  while (!stop_) {
    pollfd p = {listener_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard hold(threads_lock_);
    threads_.emplace_back([this, client] { Serve(client); });
  }
}

void CaptureRelay::Serve(int client) {
  // Counted on the serving thread, so the count can trail a client's successful connect. It drops
  // only after both sockets are closed.
  ++open_;
  const int server = kivtest::connect_loopback(server_port_);
  std::vector<uint8_t> request, reply;
  while (server >= 0 && ReadFrame(client, request, stop_)) {
    if (Answer(client, request)) continue;
    if (!Send(server, request) || !ReadFrame(server, reply, stop_) || !Send(client, reply)) break;
  }
  if (server >= 0) ::close(server);
  ::close(client);
  --open_;
}

// Answers a capture request, or a command the test wants refused. False:
// the request goes to the server.
bool CaptureRelay::Answer(int client, std::vector<uint8_t> &request) {
  const uint8_t cmd = request[kKhCmd];
  std::lock_guard hold(source_.lock);
  // Zero means no command is refused. Unlike a fault, this setting stays until the test changes
  // it.
  if (source_.failing_command && cmd == source_.failing_command) {
    std::vector<uint8_t> refused(request.begin(), request.begin() + kKivsHdrSize);
    put_u32le(refused.data(), kKivsHdrSize);
    refused[kKhCmd] = kivs_reply_code(cmd);
    put_u16le(&refused[kKhStatus], 0xF09C);
    Send(client, refused);
    return true;
  }
  if (cmd != KIVS_REMOTEIOCTL || request.size() < kCaptureFrame) return false;
  const uint32_t code = get_u32le(&request[kRioCode]);
  if (!IsCaptureCode(code)) return false;
  ++source_.requests[code];

  std::vector<uint8_t> reply(request.begin(), request.begin() + kCaptureFrame);
  reply[kKhCmd] = kReplyCode;
  uint8_t *record = &reply[kRioRecord];
  put_u32le(record, 0);
  if (code == san::kCaptureStart || code == san::kCaptureStartHeader) {
    put_u32le(record + 20, source_.start.b);
    put_u32le(record + 24, source_.start.a);
    put_u16le(record + 28, source_.start.c);
  } else if (code == san::kCaptureFirstPage) {
    put_u32le(record + 36, 0);
  } else if (code == san::kCaptureNextPage) {
    const uint32_t asked = get_u32le(record + 4);
    std::vector<uint8_t> page(san::kCapturePageSize, 0);
    uint32_t delivered = asked;
    // Pages come from the source's own counter, while the number answered is the client's plus
    // one: asked 3, answered 4. With unchanged_before_each at 2 and unchanged_left at 0, the
    // answers run page, same, same, page.
    if (source_.delivered < source_.pages.size()) {
      if (source_.unchanged_left > 0) {
        --source_.unchanged_left;
      } else {
        page = source_.pages[source_.delivered++];
        delivered = asked + 1;
        source_.unchanged_left = source_.unchanged_before_each;
      }
    }
    put_u32le(record + 36, delivered);
    reply.insert(reply.end(), page.begin(), page.end());
  }
  // Faults are applied after the page is taken, so a spoiled next-page reply still uses up its
  // page.
  if (auto f = source_.faults.find(code); f != source_.faults.end()) {
    switch (f->second) {
    case Fault::WrongLength: reply.resize(reply.size() + 4, 0); break;
    case Fault::WrongCode: reply[kKhCmd] = kReplyCode + 1; break;
    case Fault::Status: put_u16le(&reply[kKhStatus], 0xF0A0); break;
    case Fault::ErrorByte: reply[kKhError] = 5; break;
    case Fault::RecordStatus: put_u32le(record, 0xF123); break;
    }
    source_.faults.erase(f);
  }
  // Written last so that it covers the page and the four extra bytes of WrongLength, which leaves
  // the frame readable but too long.
  put_u32le(reply.data(), uint32_t(reply.size()));
  Send(client, reply);
  return true;
}

} // namespace capturetest
