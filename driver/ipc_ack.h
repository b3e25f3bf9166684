// When a request's acknowledgement leaves. The acknowledgement always
// precedes the reply on the stream; a request served at once sends both in
// one send, so the client wakes once. A step that is about to wait (an
// event wait, a scan, a pause, a real device's command) calls
// ack_before_wait first, and the acknowledgement leaves then, before the
// wait, as the client has always seen it.
//
// The state is the calling thread's own: only a connection thread between
// ack_defer and ack_take has a deferred acknowledgement; everywhere else
// ack_before_wait does nothing.
#pragma once

namespace kiv {

// The connection thread of sock defers the acknowledgement of the request
// it is about to serve.
void ack_defer(int sock);

// Sends the calling thread's deferred acknowledgement, if it has one.
void ack_before_wait();
// True while the calling thread has an acknowledgement deferred.
bool ack_deferred();

// ack_before_wait from under a held lock (a std::unique_lock): the lock is
// let go for the send, which never happens under a lock, and taken again;
// the caller's wait loop then tests its condition afresh.
template <typename Lock> void ack_before_wait(Lock &held) {
  if (!ack_deferred()) return;
  held.unlock();
  ack_before_wait();
  held.lock();
}

// How the request's acknowledgement stands when its reply is due; the
// thread's state is cleared.
enum class AckState {
  deferred, // not sent yet: it goes out with the reply
  sent,     // sent before a wait
  failed,   // its send failed: the connection ends without a reply
};
AckState ack_take();

} // namespace kiv
