/*
 * Carries SIGTERM from the signal handler to the event loop through a pipe that both reach by the
 * global g_pipe, which is why one instance at a time is the limit.
 */
#include "clients/common/shell/signal_close.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace common {
namespace {

int g_pipe[2] = {-1, -1};

void OnTerminate(int) {
  // The write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

} // namespace

TerminationRequest::TerminationRequest(std::function<void()> on_signal, QObject *parent)
    : QObject(parent), on_signal_(std::move(on_signal)) {
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    // The pipe is emptied, or the notifier would fire again; signals that come close together can
    // share one call.
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (on_signal_) on_signal_();
  });
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
}

void CloseStartUpBox() {
  if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget())) box->reject();
}

TerminationRequest::~TerminationRequest() {
  ::signal(SIGTERM, SIG_DFL);
  // The notifier goes before the descriptor it watches is closed.
  delete notifier_;
  for (int &fd : g_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

} // namespace common
