/*
 * Shows message boxes, file choosers and the wait cursor through Qt widgets, whichever thread
 * asks. The QtInteraction methods hand their work to OnGuiThread, which runs it on the
 * application's thread and brings the result back. ShowBox turns the portable answers and icon
 * into Qt's, runs the box and maps the clicked button back to an answer. A BoxHelp filter on the
 * box turns F1 into a custom event for the windows around it. ChooseFile goes through
 * RunFileDialog, which converts the filter string and runs the dialog by way of
 * Interaction::RunDialog.
 */
#include "clients/platform/interaction.h"
#include "clients/platform/box_help.h"
#include "clients/platform/file_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>

namespace plat {
namespace {

QMessageBox::StandardButton QtButton(int answer) {
  switch (answer) {
  case IDOK: return QMessageBox::Ok;
  case IDCANCEL: return QMessageBox::Cancel;
  case IDABORT: return QMessageBox::Abort;
  case IDRETRY: return QMessageBox::Retry;
  case IDIGNORE: return QMessageBox::Ignore;
  case IDYES: return QMessageBox::Yes;
  case IDNO: return QMessageBox::No;
  }
  return QMessageBox::NoButton;
}

QMessageBox::Icon QtIcon(BoxIcon icon) {
  switch (icon) {
  case BoxIcon::Error: return QMessageBox::Critical;
  case BoxIcon::Question: return QMessageBox::Question;
  case BoxIcon::Warning: return QMessageBox::Warning;
  case BoxIcon::Information: return QMessageBox::Information;
  case BoxIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

// Runs work on the GUI thread; a worker waits for its result.
template <typename Work> auto OnGuiThread(Work work) -> decltype(work()) {
  // A blocking queued call from the GUI thread to itself would deadlock, so there the work runs
  // directly.
  if (QThread::currentThread() == qApp->thread()) return work();
  // The result is made first and assigned later, so work must return a default-constructible
  // value, not void.
  decltype(work()) result{};
  // Capturing by reference holds because this call returns only after work has run, which needs
  // the GUI thread's event loop to be turning.
  QMetaObject::invokeMethod(qApp, [&] { result = work(); }, Qt::BlockingQueuedConnection);
  return result;
}

// Sends F1 of a box to the window it stands over (BoxHelpEventType).
class BoxHelp : public QObject {
public:
  // The box is the filter's QObject parent and deletes it, so nobody else has to keep or free it.
  BoxHelp(QWidget &box, QWidget *owner) : QObject(&box), box_(box), owner_(owner) { box.installEventFilter(this); }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched != &box_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
      return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
    // F1 is the box's: no shortcut of another window takes it first.
    if (event->type() == QEvent::ShortcutOverride) {
      // Accepting the override makes Qt deliver F1 as an ordinary KeyPress next, and only that
      // second event asks the owner, so one press asks once.
      event->accept();
      return true;
    }
    AskOwner();
    return true;
  }

private:
  // Asks the owner and then its parents upwards, stopping at the first window that accepts; if
  // none does, the other top-level main windows get their turn.
  void AskOwner() const {
    auto asked = [](QWidget *window) {
      QEvent help(BoxHelpEventType());
      // A QEvent starts out accepted, so without this a window that leaves the event untouched
      // would count as having answered.
      help.ignore();
      QCoreApplication::sendEvent(window, &help);
      return help.isAccepted();
    };
    for (QWidget *w = owner_; w; w = w->parentWidget())
      if (asked(w)) return;
    for (QWidget *top : QApplication::topLevelWidgets())
      if (qobject_cast<QMainWindow *>(top) && top != owner_ && asked(top)) return;
  }

  QWidget &box_;
  // Becomes null if the owner is destroyed while the box is open; AskOwner then goes straight to
  // the main windows.
  QPointer<QWidget> owner_;
};

} // namespace

QEvent::Type BoxHelpEventType() {
  // Registered once, on the first call, so sender and receivers compare the same number.
  static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
  return type;
}

void PassBoxHelpToOwner(QWidget &box, QWidget *owner) { new BoxHelp(box, owner); }

// For example "Text (*.txt)|*.txt;*.log|All|*.*||" becomes "Text (*.txt *.log);;All (*.*)".
std::string QtFileFilter(const std::string &filter) {
  // "Name|pattern|Name|pattern||": names and patterns alternate.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < filter.size()) {
    size_t bar = filter.find('|', start);
    if (bar == std::string::npos) bar = filter.size();
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  std::string out;
  // A last name without a pattern is dropped, and an empty name ends the list.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;
    std::string name = parts[i];
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Qt takes the patterns from the parentheses of the name.
    std::string pattern = parts[i + 1];
    while (!pattern.empty() && pattern.front() == ' ') pattern.erase(0, 1);
    // Patterns already written in the name are cut off, so that only those of the pattern half
    // count.
    size_t paren = name.find('(');
    if (paren != std::string::npos) name = name.substr(0, paren);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::string patterns = pattern;
    for (auto &c : patterns) if (c == ';') c = ' ';
    if (!out.empty()) out += ";;";
    out += name + " (" + patterns + ")";
  }
  return out;
}

int QtInteraction::ShowBox(const BoxRequest &request) {
  // Counted before the hop, thus on the calling thread and not on the GUI thread.
  ++detail::boxes_shown_on_thread;
  return OnGuiThread([&]() -> int {
    // Boxes without a caption of their own carry the application's name
    // (the product title).
    const QString caption =
        request.caption.empty() ? QApplication::applicationName() : QString::fromStdString(request.caption);
    QWidget *owner = QApplication::activeWindow();
    QMessageBox box(QtIcon(request.icon), caption, QString::fromStdString(request.text), QMessageBox::NoButton, owner);
    PassBoxHelpToOwner(box, owner);
    std::vector<int> answers = BoxButtonAnswers(request.buttons);
    for (size_t i = 0; i < answers.size(); ++i) {
      QPushButton *b = box.addButton(QtButton(answers[i]));
      // default_button is an index into answers, not an answer code; an index outside them sets no
      // default here.
      if (int(i) == request.default_button) box.setDefaultButton(b);
    }
    if (request.escape_cancels) {
      // A Cancel nobody sees: Escape and the close button take it.
      QPushButton *leave = box.addButton(QMessageBox::Cancel);
      leave->hide();
      box.setEscapeButton(leave);
    }
    box.exec();
    QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (int answer : answers)
      if (QtButton(answer) == clicked) return answer;
    // The hidden Cancel matches nothing in the loop above unless Cancel is among the answers, so
    // Escape usually ends here.
    if (request.escape_cancels) return int(IDCANCEL);
    // Closed without a button: Cancel where there is one, else the only answer.
    for (int answer : answers)
      if (answer == IDCANCEL) return IDCANCEL;
    // A box with only OK answers IDOK when closed, while a Yes/No box answers IDCANCEL although it
    // has no such button.
    return answers.size() == 1 ? answers[0] : int(IDCANCEL);
  });
}

void QtInteraction::BeginWaitCursor() {
  OnGuiThread([] {
    // Qt stacks override cursors, so each BeginWaitCursor needs its own EndWaitCursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    return 0;
  });
}

void QtInteraction::EndWaitCursor() {
  OnGuiThread([] {
    QApplication::restoreOverrideCursor();
    return 0;
  });
}

std::optional<std::string> QtInteraction::ChooseFile(const FileChoice &choice) {
  return OnGuiThread([&]() -> std::optional<std::string> { return RunFileDialog(*this, choice); });
}

std::optional<std::string> RunFileDialog(Interaction &ui, const FileChoice &choice) {
  // What QFileDialog::getOpenFileName and getSaveFileName show, run as
  // every other dialog is.
  QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(choice.title),
                     QString::fromStdString(choice.initial_path), QString::fromStdString(QtFileFilter(choice.filter)));
  dialog.setObjectName(kFileDialogName);
  dialog.setAcceptMode(choice.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving may name a file that does not exist yet; opening needs one that does.
  dialog.setFileMode(choice.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QString::fromStdString(choice.default_extension));
  if (ui.RunDialog(dialog) != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  return chosen.front().toStdString();
}

// Dialogs run on the user-interface thread, which owns them.
int Interaction::RunDialog(QDialog &dialog) { return dialog.exec(); }

} // namespace plat
