// The typed-YES WARNING dialog (resource 626) and the five-answer question
// dialog (resource 730) both clients show. Each client gives the warning
// its sentence and runs the dialogs through its own application object.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;

namespace common {

// The longest sentence the dialog's static shows and the longest word its
// edit takes.
inline constexpr size_t kWarningSentenceMax = 96;
inline constexpr int kConfirmWordMax = 5;

// The two dialogs' help: (control id, help context) pairs ending in 0; the
// contexts are the same in both clients' topic tables.
inline constexpr uint32_t kWarningHelpPairs[] = {1841, 0x22001, 1, 0x22002, 2, 0x22003, 0, 0};
inline constexpr uint32_t kQuestionHelpPairs[] = {2311, 0x22011, 2307, 0x22012, 2308, 0x22013,
                                                  2309, 0x22014, 2,    0x22015, 0,    0};

// IsConfirmationWord: the typed word equals "Yes" without regard to case;
// blanks count ("YES " does not confirm).
bool IsConfirmationWord(std::string_view typed);

class TypedWarningDialog : public QDialog {
public:
  // The sentence shown (static 1901) is cut to kWarningSentenceMax.
  TypedWarningDialog(QWidget *parent, const std::string &sentence);
  // The typed word (edit 1841, at most kConfirmWordMax characters).
  std::string Typed() const;
  std::string Sentence() const { return sentence_; }
  // True when result is OK and the typed word confirms.
  bool Confirmed(int result) const;

private:
  std::string sentence_;
  QLineEdit *typed_;
};

class QuestionDialog : public QDialog {
public:
  // The answers of the five buttons; Escape and the close box answer kCancel.
  enum Answer { kYes = 0, kYesToAll = 1, kNo = 2, kNoToAll = 3, kCancel = 4 };

  explicit QuestionDialog(QWidget *parent = nullptr);
  std::string caption = "Question dialog";
  std::string question = "Question";
  int answer = kYes;

protected:
  // ShowQuestion: caption and question on the window.
  void ShowQuestion();
  void reject() override;

private:
  QLabel *question_label_;
};

} // namespace common
