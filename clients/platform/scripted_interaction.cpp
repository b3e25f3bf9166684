/*
 * Answers message boxes, file choices and dialogs from queues filled beforehand, so code that asks
 * the user can run with nobody there. The Expect methods append and the showing methods take from
 * the front, so answers must be queued in the order the questions will come. A request that does
 * not fit gets a cancelling answer and uses up nothing. One non-recursive mutex guards the queues
 * and records; it is released before handlers and scripts run, because they may call back into
 * this object.
 */
#include "clients/platform/interaction.h"
#include "clients/platform/file_dialog.h"

#include <QDialog>

namespace plat {

std::vector<int> BoxButtonAnswers(BoxButtons buttons) {
  switch (buttons) {
  case BoxButtons::Ok: return {IDOK};
  case BoxButtons::OkCancel: return {IDOK, IDCANCEL};
  case BoxButtons::AbortRetryIgnore: return {IDABORT, IDRETRY, IDIGNORE};
  case BoxButtons::YesNoCancel: return {IDYES, IDNO, IDCANCEL};
  case BoxButtons::YesNo: return {IDYES, IDNO};
  case BoxButtons::RetryCancel: return {IDRETRY, IDCANCEL};
  }
  // Reached only by a value that no case above lists.
  return {IDOK};
}

void ScriptedInteraction::ExpectBox(std::string text, int answer) {
  std::lock_guard<std::mutex> hold(lock_);
  boxes_expected_.emplace_back(std::move(text), answer);
}

void ScriptedInteraction::ExpectFile(std::optional<std::string> path) {
  std::lock_guard<std::mutex> hold(lock_);
  files_expected_.push_back(std::move(path));
}

// Call this without lock_ held: a handler that reads Boxes() or Dialogs() would otherwise
// deadlock.
void ScriptedInteraction::Unexpected(const std::string &what) {
  if (on_unexpected) on_unexpected(what);
}

int ScriptedInteraction::ShowBox(const BoxRequest &request) {
  ++detail::boxes_shown_on_thread;
  std::unique_lock<std::mutex> hold(lock_);
  shown_.push_back(request);
  // The text must match exactly. On a mismatch the expectation stays at the front, so a later box
  // with its text still gets its answer.
  if (boxes_expected_.empty() || boxes_expected_.front().first != request.text) {
    std::string expected = boxes_expected_.empty() ? "no box" : "\"" + boxes_expected_.front().first + "\"";
    hold.unlock();
    Unexpected("unexpected box \"" + request.text + "\" (expected " + expected + ")");
    return IDCANCEL;
  }
  int answer = boxes_expected_.front().second;
  boxes_expected_.pop_front();
  return answer;
}

void ScriptedInteraction::BeginWaitCursor() {
  std::lock_guard<std::mutex> hold(lock_);
  ++wait_depth_;
}

void ScriptedInteraction::EndWaitCursor() {
  std::lock_guard<std::mutex> hold(lock_);
  if (wait_depth_ > 0) --wait_depth_;
}

std::optional<std::string> ScriptedInteraction::ChooseFile(const FileChoice &choice) {
  std::unique_lock<std::mutex> hold(lock_);
  // A queued path wins over a queued dialog; the file dialog runs only when no path is left and it
  // is next in line.
  if (files_expected_.empty() && !dialogs_expected_.empty() && dialogs_expected_.front().first == kFileDialogName) {
    hold.unlock();
    return RunFileDialog(*this, choice);
  }
  if (files_expected_.empty()) {
    hold.unlock();
    Unexpected("unexpected file choice \"" + choice.title + "\"");
    return std::nullopt;
  }
  auto path = files_expected_.front();
  files_expected_.pop_front();
  return path;
}

void ScriptedInteraction::ExpectDialog(std::string object_name, DialogScript script) {
  std::lock_guard<std::mutex> hold(lock_);
  dialogs_expected_.emplace_back(std::move(object_name), std::move(script));
}

int ScriptedInteraction::RunDialog(QDialog &dialog) {
  const std::string name = dialog.objectName().toStdString();
  std::unique_lock<std::mutex> hold(lock_);
  dialogs_run_.push_back(name);
  // With nothing queued the dialog is rejected without a call to on_unexpected; its name is
  // already recorded.
  if (dialogs_expected_.empty()) return QDialog::Rejected;
  if (dialogs_expected_.front().first != name) {
    const std::string expected = dialogs_expected_.front().first;
    hold.unlock();
    Unexpected("unexpected dialog \"" + name + "\" (expected \"" + expected + "\")");
    return QDialog::Rejected;
  }
  // Taken off the queue first: the script may run nested dialogs.
  DialogScript script = std::move(dialogs_expected_.front().second);
  dialogs_expected_.pop_front();
  hold.unlock();
  // The dialog shows as its own loop would show it: modal, at the size it
  // opens at. The script works on what the user sees.
  const bool was_modal = dialog.testAttribute(Qt::WA_ShowModal);
  dialog.setAttribute(Qt::WA_ShowModal, true);
  dialog.show();
  const int result = script(dialog);
  // The script may have closed the dialog itself, for instance through accept().
  if (dialog.isVisible()) dialog.hide();
  dialog.setAttribute(Qt::WA_ShowModal, was_modal);
  return result;
}

std::vector<std::string> ScriptedInteraction::Dialogs() const {
  std::lock_guard<std::mutex> hold(lock_);
  return dialogs_run_;
}

std::vector<BoxRequest> ScriptedInteraction::Boxes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return shown_;
}

int ScriptedInteraction::WaitCursorDepth() const {
  std::lock_guard<std::mutex> hold(lock_);
  return wait_depth_;
}

// Leftover expectations make this false; unexpected requests do not affect it.
bool ScriptedInteraction::AllExpectedShown() const {
  std::lock_guard<std::mutex> hold(lock_);
  return boxes_expected_.empty() && files_expected_.empty() && dialogs_expected_.empty();
}

} // namespace plat
