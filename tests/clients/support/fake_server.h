// A scripted stand-in for kivserv, for the replies the real one never
// sends (split, over-long or malformed replies, refusals with firmware
// statuses, a close before any byte). It listens on a free loopback port,
// serves one connection at a time, reads each request by its length word
// and answers from a queue of scripted answers, else from a responder.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace clienttest {

using Bytes = std::vector<uint8_t>;

// What the fake does with one request.
struct Answer {
  std::vector<Bytes> pieces; // sent in order, 20 ms apart
  bool close = false;        // close the connection after the pieces
  bool reset = false;        // abort it instead (the client sees a reset)
};

class FakeServer {
public:
  using Responder = std::function<Answer(const Bytes &request)>;

  FakeServer();  // listening; answers with Echo until told otherwise
  ~FakeServer(); // stops serving and closes every socket

  uint16_t port() const { return port_; }
  void Respond(Responder responder);
  // Answers for the next requests, before the responder.
  void Queue(Answer answer);
  // The requests received so far, whole.
  std::vector<Bytes> Requests() const;
  size_t RequestCount() const;
  int Connections() const { return connections_.load(); }

  // Answers that kivserv would give: the request's bytes with bit 7 on the
  // command, resized to length (the reply is built over the request).
  static Bytes ReplyTo(const Bytes &request, size_t length);
  // A pass-through reply: the frame, plus the data when it comes back.
  static Bytes NcmdReply(const Bytes &request, uint16_t firmware_status = 0, uint32_t residue = 0);
  static Answer One(Bytes reply) { return Answer{{std::move(reply)}, false, false}; }
  static Answer Reset() { return Answer{{}, false, true}; }
  // The default responder: pass-through frames as NcmdReply, other
  // requests as a 16-byte status reply.
  static Answer Echo(const Bytes &request);

private:
  void Serve();
  void ServeConnection(int fd);
  Answer Next(const Bytes &request);

  int listen_fd_ = -1;
  std::atomic<int> conn_fd_{-1};
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex lock_;
  Responder responder_;
  std::deque<Answer> queued_;
  std::vector<Bytes> requests_;
  std::thread thread_;
};

} // namespace clienttest
