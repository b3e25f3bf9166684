/*
 * Holds one pending acknowledgement per thread, from ack_defer until ack_take resets it; being
 * thread-local, it needs no lock.
 */
#include "driver/ipc_ack.h"

#include "driver/dbg_log.h"
#include "driver/ipc_socket.h"

namespace kiv {

namespace {

struct DeferredAck {
  int sock = -1; // -1: this thread has no acknowledgement deferred
  AckState state = AckState::deferred;
};
thread_local DeferredAck t_ack;

} // namespace

void ack_defer(int sock) { t_ack = DeferredAck{sock, AckState::deferred}; }

void ack_before_wait() {
  // Once sent or failed, the state is no longer deferred, so a second wait in the same request
  // sends nothing more.
  if (t_ack.sock < 0 || t_ack.state != AckState::deferred) return;
  if (sendack(t_ack.sock) < 0) {
    dbg_pr(DBG_SOCKET, "socket %d: acknowledgement before a wait failed", t_ack.sock);
    t_ack.state = AckState::failed;
    return;
  }
  t_ack.state = AckState::sent;
}

bool ack_deferred() { return t_ack.sock >= 0 && t_ack.state == AckState::deferred; }

AckState ack_take() {
  AckState state = t_ack.state;
  t_ack = DeferredAck{};
  return state;
}

} // namespace kiv
