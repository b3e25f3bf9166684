#include "clients/san/shell/warning_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/warning_sentence.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/main_frame.h"

namespace san {
namespace {

QString IdName(int id) { return QString("idc%1").arg(id); }

QPushButton *Button(const char *text, int id, QWidget *parent) {
  auto *button = new QPushButton(text, parent);
  button->setObjectName(IdName(id));
  button->setAutoDefault(false);
  return button;
}

QLabel *Icon(QStyle::StandardPixmap which, int id, QWidget *parent) {
  auto *icon = new QLabel(parent);
  icon->setObjectName(IdName(id));
  icon->setPixmap(parent->style()->standardIcon(which).pixmap(32, 32));
  return icon;
}

// The wizard's mode, none without an engine.
int CurrentWizardMode() {
  CClientApp *app = AppIfAny();
  ConfigEngine *engine = app ? app->Context().engine : nullptr;
  return engine ? engine->Wizard().wizard_mode : kWizardNone;
}

} // namespace

CWarningDlg::CWarningDlg(QWidget *parent, int warning_code, const std::string &text) : QDialog(parent) {
  setObjectName("CWarningDlg");
  setWindowTitle("WARNING");
  sentence_ = text.empty()
                  ? WarningSentence(warning_code, TheControllerDescription().ControllerLogicalDriveCount,
                                    CurrentWizardMode())
                  : text;
  sentence_ = sentence_.substr(0, kWarningSentenceMax);
  auto *grid = new QGridLayout(this);
  grid->addWidget(Icon(QStyle::SP_MessageBoxWarning, 628, this), 0, 0, 2, 1, Qt::AlignTop);
  auto *sentence = new QLabel(QString::fromStdString(sentence_), this);
  sentence->setObjectName(IdName(1901));
  sentence->setWordWrap(true);
  grid->addWidget(sentence, 0, 1, 1, 2);
  grid->addWidget(new QLabel("If you want to proceed, confirm by typing the word  YES:", this), 1, 1);
  typed_ = new QLineEdit(this);
  typed_->setObjectName(IdName(1841));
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

std::string CWarningDlg::Typed() const { return typed_->text().toStdString(); }

bool CWarningDlg::Confirmed(int result) const { return result == QDialog::Accepted && IsConfirmationWord(Typed()); }

bool RunWarning(CClientApp &app, int warning_code, const std::string &text) {
  CWarningDlg dialog(app.m_pFrame.data(), warning_code, text);
  return dialog.Confirmed(app.RunDialog(dialog));
}

CQuestionDlg::CQuestionDlg(QWidget *parent) : QDialog(parent) {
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
    connect(button, &QPushButton::clicked, this, [this, answer = c.answer] {
      this->answer = answer;
      done(answer == kCancel ? QDialog::Rejected : QDialog::Accepted);
    });
  }
  grid->addLayout(buttons, 1, 0, 1, 2);
}

void CQuestionDlg::showEvent(QShowEvent *event) {
  setWindowTitle(QString::fromStdString(caption));
  question_label_->setText(QString::fromStdString(question));
  QDialog::showEvent(event);
}

// Escape and the close box answer Cancel.
void CQuestionDlg::reject() {
  answer = kCancel;
  QDialog::reject();
}

int CQuestionDlg::Ask() {
  setWindowTitle(QString::fromStdString(caption));
  question_label_->setText(QString::fromStdString(question));
  answer = kCancel;
  if (CClientApp *app = AppIfAny()) app->RunDialog(*this);
  else exec();
  return answer;
}

} // namespace san
