#include "clients/host/maintenance/warning_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "clients/host/config/wizard_record.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/main_frame.h"

namespace host {
namespace {

QString IdName(int id) { return QString("idc%1").arg(id); }

QPushButton *Button(const char *text, int id, QWidget *parent) {
  auto *button = new QPushButton(text, parent);
  button->setObjectName(IdName(id));
  button->setAutoDefault(false);
  return button;
}

QLabel *Icon(QStyle::StandardPixmap which, QWidget *parent) {
  auto *icon = new QLabel(parent);
  icon->setPixmap(parent->style()->standardIcon(which).pixmap(32, 32));
  return icon;
}

bool IsConfirmationWord(const std::string &typed) {
  if (typed.size() != 3) return false;
  std::string lower(typed);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return lower == "yes";
}

int RunThrough(CClientApp &app, QDialog &dialog) {
  return app.m_Interaction ? app.m_Interaction->RunDialog(dialog) : int(QDialog::Rejected);
}

} // namespace

std::string WarningSentence(int code, uint32_t logical_drives, int wizard_mode) {
  switch (code) {
  case 1: return "Existing controller firmware will be changed!";
  case 2: return "All data on the selected Logical Drives will be lost!";
  case 3: return "Making a device online may result in data corruption.\n";
  case 4: return "Making a device offline may result in data or data redundancy loss.\n";
  default: break;
  }
  const bool rewrites = wizard_mode == 0 || wizard_mode == 1 || wizard_mode == 4 || wizard_mode == 5 ||
                        wizard_mode == 8;
  return logical_drives > 0 && rewrites ? "Changing configuration is data destructive!"
                                        : "Existing configuration will be changed!";
}

CWarningDlg::CWarningDlg(QWidget *parent, CClientApp &app, int code, const std::string &text) : QDialog(parent) {
  setObjectName("CWarningDlg");
  setWindowTitle("WARNING");
  sentence_ = text.empty() ? WarningSentence(code, app.Link().m_LogicalDriveCount, TheWizard().mode) : text;
  sentence_ = sentence_.substr(0, kWarningSentenceMax);
  auto *grid = new QGridLayout(this);
  grid->addWidget(Icon(QStyle::SP_MessageBoxWarning, this), 0, 0, 2, 1, Qt::AlignTop);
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

CQuestionDlg::CQuestionDlg(QWidget *parent) : QDialog(parent) {
  setObjectName("CQuestionDlg");
  setWindowTitle("Question Dlg");
  auto *grid = new QGridLayout(this);
  grid->addWidget(Icon(QStyle::SP_MessageBoxQuestion, this), 0, 0, Qt::AlignTop);
  question_label_ = new QLabel("Question", this);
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

// Escape and the close box answer Cancel.
void CQuestionDlg::reject() {
  answer = kCancel;
  QDialog::reject();
}

int CQuestionDlg::Ask(CClientApp &app) {
  setWindowTitle(QString::fromStdString(caption));
  question_label_->setText(QString::fromStdString(question));
  answer = kCancel;
  RunThrough(app, *this);
  return answer;
}

bool ProgramCommitPrompts::Run(int code, const std::string &text, std::string &word) {
  CWarningDlg dialog(app_.MainFrame(), app_, code, text);
  const bool ok = RunThrough(app_, dialog) == QDialog::Accepted;
  word = dialog.Typed();
  return ok && IsConfirmationWord(word);
}

bool ProgramCommitPrompts::RunWarning(int code, std::string &word) { return Run(code, {}, word); }

bool ProgramCommitPrompts::RunWarningText(const std::string &text, std::string &word) { return Run(0, text, word); }

int ProgramCommitPrompts::AskQuestion(const std::string &caption, const std::string &question) {
  CQuestionDlg dialog(app_.MainFrame());
  dialog.caption = caption;
  dialog.question = question;
  return dialog.Ask(app_);
}

void ProgramCommitPrompts::RunInitLogDrv() {
  if (app_.m_WindowMakers.init_logical_drives) app_.m_WindowMakers.init_logical_drives();
}

} // namespace host
