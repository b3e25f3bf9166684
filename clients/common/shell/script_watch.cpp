/*
 * Polls a process from a timer until it has ended or the deadline has passed, then stops the
 * timer, releases the process and reports once. LetGo sets pid_ to -1, so the destructor does not
 * release it again.
 */
#include "clients/common/shell/script_watch.h"

#include "clients/platform/process.h"

namespace common {
namespace {

// Often enough that a script's end is told at once.
constexpr int kPollMs = 50;

} // namespace

ScriptWatch::ScriptWatch(pid_t pid, std::chrono::milliseconds limit, Done done, std::function<void()> after_end,
                         QObject *parent)
    : QObject(parent), pid_(pid), deadline_(std::chrono::steady_clock::now() + limit), done_(std::move(done)),
      after_end_(std::move(after_end)) {
  connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
  timer_.start(kPollMs);
}

ScriptWatch::~ScriptWatch() { LetGo(); }

void ScriptWatch::LetGo() {
  if (pid_ <= 0) return;
  plat::ReleaseProcess(pid_, std::move(after_end_));
  pid_ = -1;
}

void ScriptWatch::Poll() {
  if (pid_ <= 0) return;
  int code = plat::STILL_ACTIVE;
  // A failed query counts as an ended process with code 128.
  if (!plat::ProcessExitCode(pid_, &code)) code = 128;
  Outcome outcome = Outcome::kEnded;
  if (code == plat::STILL_ACTIVE) {
    if (std::chrono::steady_clock::now() < deadline_) return;
    outcome = Outcome::kTimeLimit;
  }
  timer_.stop();
  LetGo();
  // The deletion waits for the event loop, so the watch still exists while done_ runs.
  deleteLater();
  if (done_) done_(outcome, code);
}

} // namespace common
