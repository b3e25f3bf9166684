/*
 * Builds a warning that counts as confirmed only when it was accepted with the word yes typed in,
 * and a question with five answers. Both lay out their controls in the constructor and name them
 * idc plus a number, the form ContextHelp looks up in the help pair tables. The warning takes its
 * sentence at construction; the question's caption and text are public fields that ShowQuestion
 * copies to the window, so they must be set before it runs.
 */
#include "clients/common/shell/confirm_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <cctype>

namespace common {
namespace {

QString IdName(int id) { return QString("idc%1").arg(id); }

QPushButton *Button(const char *text, int id, QWidget *parent) {
  auto *button = new QPushButton(text, parent);
  button->setObjectName(IdName(id));
  // An auto-default button would take Enter while it has the focus; with this off, Enter goes to
  // the one button the constructor makes default.
  button->setAutoDefault(false);
  return button;
}

QLabel *Icon(QStyle::StandardPixmap which, int id, QWidget *parent) {
  auto *icon = new QLabel(parent);
  icon->setObjectName(IdName(id));
  icon->setPixmap(parent->style()->standardIcon(which).pixmap(32, 32));
  return icon;
}

} // namespace

// Comparing lengths first rejects "YES " (four characters) at once and keeps typed[i] in range,
// while "yEs" passes. The cast is needed because tolower is undefined for negative char values.
bool IsConfirmationWord(std::string_view typed) {
  constexpr std::string_view kYes = "yes";
  if (typed.size() != kYes.size()) return false;
  for (size_t i = 0; i < kYes.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(typed[i])) != kYes[i]) return false;
  return true;
}

TypedWarningDialog::TypedWarningDialog(QWidget *parent, const std::string &sentence)
    : QDialog(parent), sentence_(sentence.substr(0, kWarningSentenceMax)) {
  setObjectName("CWarningDlg");
  setWindowTitle("WARNING");
  auto *grid = new QGridLayout(this);
  grid->addWidget(Icon(QStyle::SP_MessageBoxWarning, 628, this), 0, 0, 2, 1, Qt::AlignTop);
  auto *shown = new QLabel(QString::fromStdString(sentence_), this);
  shown->setObjectName(IdName(1901));
  shown->setWordWrap(true);
  grid->addWidget(shown, 0, 1, 1, 2);
  grid->addWidget(new QLabel("If you want to proceed, confirm by typing the word  YES:", this), 1, 1);
  typed_ = new QLineEdit(this);
  typed_->setObjectName(IdName(1841));
  // Longer than the word itself, so "yesno" stays whole and is refused instead of being cut to
  // "yes".
  typed_->setMaxLength(kConfirmWordMax);
  typed_->setFixedWidth(typed_->fontMetrics().horizontalAdvance("WWWWWW") + 12);
  grid->addWidget(typed_, 1, 2);
  auto *buttons = new QHBoxLayout;
  QPushButton *ok = Button("OK", 1, this);
  ok->setDefault(true);
  QPushButton *cancel = Button("Cancel", 2, this);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 2, 0, 1, 3);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::string TypedWarningDialog::Typed() const { return typed_->text().toStdString(); }

// OK closes the dialog whatever was typed, so a caller must ask here rather than rely on the
// Accepted result alone.
bool TypedWarningDialog::Confirmed(int result) const {
  return result == QDialog::Accepted && IsConfirmationWord(Typed());
}

QuestionDialog::QuestionDialog(QWidget *parent) : QDialog(parent) {
  setObjectName("CQuestionDlg");
  setWindowTitle("Question Dlg");
  auto *grid = new QGridLayout(this);
  grid->addWidget(Icon(QStyle::SP_MessageBoxQuestion, 729, this), 0, 0, Qt::AlignTop);
  question_label_ = new QLabel("Question Here", this);
  question_label_->setObjectName(IdName(2306));
  question_label_->setWordWrap(true);
  grid->addWidget(question_label_, 0, 1);
  auto *buttons = new QHBoxLayout;
  struct Choice {
    const char *text;
    int id;
    int answer;
  };
  constexpr Choice kChoices[] = {
      {"YES", 2311, kYes}, {"Yes to All", 2307, kYesToAll}, {"No", 2308, kNo}, {"No to All", 2309, kNoToAll},
      {"Cancel", 2, kCancel}};
  for (const Choice &c : kChoices) {
    QPushButton *button = Button(c.text, c.id, this);
    if (c.answer == kYes) button->setDefault(true);
    buttons->addWidget(button);
    // The answer is captured by value because c ends with the loop; this-> is needed since the
    // capture hides the member of the same name.
    connect(button, &QPushButton::clicked, this, [this, answer = c.answer] {
      this->answer = answer;
      done(answer == kCancel ? QDialog::Rejected : QDialog::Accepted);
    });
  }
  grid->addLayout(buttons, 1, 0, 1, 2);
}

void QuestionDialog::ShowQuestion() {
  setWindowTitle(QString::fromStdString(caption));
  question_label_->setText(QString::fromStdString(question));
}

// Escape and the close box arrive here without a button click, so the answer is set first;
// otherwise it would keep its earlier value, kYes at the start.
void QuestionDialog::reject() {
  answer = kCancel;
  QDialog::reject();
}

} // namespace common
