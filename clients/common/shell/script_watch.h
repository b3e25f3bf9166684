// A user's script or program started here for a test button, watched
// beside the event loop: the window stays answering while it runs, its end
// is told when it comes, and one that runs past the time limit is left to
// run on its own, unwaited.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <sys/types.h>

namespace common {

class ScriptWatch : public QObject {
public:
  // How the watch ended: the process ended (code: its exit code, 128 +
  // signal), or the limit passed first.
  enum class Outcome { kEnded, kTimeLimit };
  using Done = std::function<void(Outcome outcome, int code)>;

  // Watches pid (started with plat::StartProgram) for at most limit. done
  // runs once, on parent's thread, when the process has ended or the limit
  // passed; the watch then deletes itself. after_end (when given) runs
  // once the process has ended, also after the limit or after the watch
  // went with parent (the program closing): on the thread that reaps it.
  ScriptWatch(pid_t pid, std::chrono::milliseconds limit, Done done, std::function<void()> after_end,
              QObject *parent);
  ~ScriptWatch() override;

private:
  void Poll();
  // Hands the process to a detached reaper, after_end with it.
  void LetGo();

  pid_t pid_;
  std::chrono::steady_clock::time_point deadline_;
  Done done_;
  std::function<void()> after_end_;
  QTimer timer_;
};

} // namespace common
