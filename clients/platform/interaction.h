// The interaction interface: message boxes, the wait cursor and file
// choices. Windows reach the user only through it, so tests script it.
//
// QtInteraction shows real Qt boxes (on the GUI thread, also when a worker
// asks; the worker waits for the answer). ScriptedInteraction records every
// box and answers from a queue; a box nobody expected is reported.
#pragma once

#include <QEvent>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QDialog;

namespace plat {

// Box answers, with the Win32 values (IDOK ... IDNO).
enum BoxAnswer : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

enum class BoxButtons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class BoxIcon { None, Error, Question, Warning, Information };

struct BoxRequest {
  std::string text;
  std::string caption;
  BoxButtons buttons = BoxButtons::Ok;
  BoxIcon icon = BoxIcon::None;
  int default_button = 0; // 0 first, 1 second, 2 third
  // Escape (and the window's close button) answers IDCANCEL also where no
  // button says Cancel: for a question whose answers both act, so that
  // leaving it does nothing. Otherwise Escape takes the only, the Cancel,
  // or the No button.
  bool escape_cancels = false;
};

// A file choice. filter is in the form "Name (*.ext)|*.ext|All Files (*.*)|*.*||".
struct FileChoice {
  bool save = false;
  std::string title;
  std::string filter;
  std::string initial_path;
  // Added (with its ".") to a name typed without one, as the file dialog's
  // default extension does; "" adds none.
  std::string default_extension;
};

class Interaction {
public:
  virtual ~Interaction() = default;
  // Shows the box and returns the answer (IDOK ... IDNO).
  virtual int ShowBox(const BoxRequest &request) = 0;
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
  // The chosen path, or none when the user cancelled.
  virtual std::optional<std::string> ChooseFile(const FileChoice &choice) = 0;
  // Runs a modal dialog; its result (QDialog::Accepted or Rejected). The
  // default runs the dialog's own loop.
  virtual int RunDialog(QDialog &dialog);
};

// The boxes the calling thread has shown through QtInteraction or
// ScriptedInteraction so far. A step compares the count before and after
// to know whether it told the user something itself: boxes another thread
// (the event listener) shows meanwhile are that thread's.
namespace detail {
inline thread_local uint64_t boxes_shown_on_thread = 0;
}
inline uint64_t BoxesShownOnThisThread() { return detail::boxes_shown_on_thread; }

// The wait cursor for one scope, put back on every path; none: nothing shown.
class ScopedWaitCursor {
public:
  explicit ScopedWaitCursor(Interaction *ui) : ui_(ui) {
    if (ui_) ui_->BeginWaitCursor();
  }
  ~ScopedWaitCursor() {
    if (ui_) ui_->EndWaitCursor();
  }
  ScopedWaitCursor(const ScopedWaitCursor &) = delete;
  ScopedWaitCursor &operator=(const ScopedWaitCursor &) = delete;

private:
  Interaction *ui_;
};

// The answers a box's buttons give, in button order.
std::vector<int> BoxButtonAnswers(BoxButtons buttons);

// F1 in a box asks the window the box stands over for help, as F1 in that
// window does: the box sends an event of this type (accepted: answered) to
// the window, then to each of its parents, then to the top-level main
// windows, until one accepts it. Its help answerer opens the window's own
// page (common::ContextHelp), the frame its active view's or the contents
// (common::MdiFrame). The box stays open.
QEvent::Type BoxHelpEventType();

// Shows the real Qt widgets. Needs a QApplication.
class QtInteraction : public Interaction {
public:
  int ShowBox(const BoxRequest &request) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  std::optional<std::string> ChooseFile(const FileChoice &choice) override;
};

// Records boxes and answers from queues. Thread-safe.
//
// Dialogs run from a queue of scripts, each for a dialog's object name: the
// dialog is shown modal, as its own loop shows it, and a script drives it
// (fills its controls, presses its buttons) and returns the result. A
// dialog nobody scripted is recorded and rejected: windows open dialogs on
// their own (a start without server groups), and tests that do not care
// leave them closed.
class ScriptedInteraction : public Interaction {
public:
  using DialogScript = std::function<int(QDialog &)>;
  // The next box must show text and gets answer.
  void ExpectBox(std::string text, int answer);
  // The next file choice gets path (none: cancelled).
  void ExpectFile(std::optional<std::string> path);
  // The next dialog named object_name runs script (a dialog of another
  // name is reported as unexpected and rejected).
  void ExpectDialog(std::string object_name, DialogScript script);
  // Called with a description of each box or choice nobody expected (or
  // whose text differs); such a box gets IDCANCEL. Tests point it at their
  // failure report; the program's silent uses leave it empty.
  std::function<void(const std::string &)> on_unexpected; // seam: empty, unexpected boxes pass quietly

  int ShowBox(const BoxRequest &request) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  std::optional<std::string> ChooseFile(const FileChoice &choice) override;
  int RunDialog(QDialog &dialog) override;

  std::vector<BoxRequest> Boxes() const;
  // The object names of every dialog run so far, scripted or not.
  std::vector<std::string> Dialogs() const;
  int WaitCursorDepth() const;
  // True when every expected box and choice has come.
  bool AllExpectedShown() const;

private:
  void Unexpected(const std::string &what);
  mutable std::mutex lock_;
  std::deque<std::pair<std::string, int>> boxes_expected_;
  std::deque<std::optional<std::string>> files_expected_;
  std::deque<std::pair<std::string, DialogScript>> dialogs_expected_;
  std::vector<BoxRequest> shown_;
  std::vector<std::string> dialogs_run_;
  int wait_depth_ = 0;
};

// Converts the "Name|pattern|...||" filter to Qt's "Name (pattern);;...".
std::string QtFileFilter(const std::string &filter);

} // namespace plat
