/*
 * Gives the wizard's pages a common frame: a picture on the left, a content area beside it and a
 * row of buttons below that drive the sheet. The done marks of the steps live in the engine's
 * wizard state; a page clears its own mark on activation, sets it through MarkStepDone, and copies
 * all marks to its picture when activated. A page with a picture lays it out before adding its
 * buttons, since both share one outer layout.
 */
#include "clients/san/wizard/wizard_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "clients/san/engine/config_engine.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/wizard/raid_sheet.h"

namespace san {
namespace {

constexpr int kPictureWidth = 136;
constexpr int kPictureHeight = 200;
// Where the done marks go: x 19, one row of 23 pixels per step from y 46.
constexpr int kMarkX = 19;
constexpr int kMarkTop = 46;
constexpr int kMarkPitch = 23;
// The position here is the page's step number and also the index into the done marks, so the three
// must keep the same order.
constexpr std::array<const char *, 4> kStepNames = {"Fault Tolerance", "RAID Level", "Logical Drives", "Optimization"};

} // namespace

void SetLargeBoldFont(QWidget *control) {
  QFont font = control->font();
  font.setFamily("Arial");
  font.setBold(true);
  const CClientApp *app = AppIfAny();
  // Without an application object the larger size is used.
  font.setPixelSize(app && app->m_bBridge ? 16 : 18);
  control->setFont(font);
}

void SetBoldFont(QWidget *control) {
  QFont font = control->font();
  font.setBold(true);
  control->setFont(font);
}

CWizardPicture::CWizardPicture(QWidget *parent, int welcome_flag) : QWidget(parent), welcome(welcome_flag) {
  setObjectName("idc390");
  setFixedSize(kPictureWidth, kPictureHeight);
}

void CWizardPicture::paintEvent(QPaintEvent *) {
  QPainter p(this);
  QLinearGradient sky(0, 0, 0, kPictureHeight);
  sky.setColorAt(0, welcome ? QColor(0, 64, 128) : QColor(0, 96, 96));
  // The steps' white names read down to the foot of the picture.
  sky.setColorAt(1, welcome ? QColor(96, 160, 224) : QColor(32, 128, 128));
  p.fillRect(rect(), sky);
  // A stack of drives at the foot of the picture.
  p.setPen(QColor(32, 32, 32));
  // Four drives 11 pixels apart: the last starts at 148 + 33 = 181 and is 9 high, which fits the
  // picture's 200.
  for (int i = 0; i < 4; ++i) {
    const QRect drive(28, 148 + i * 11, 80, 9);
    p.fillRect(drive, QColor(200, 200, 200));
    p.drawRect(drive);
    p.fillRect(QRect(96, 151 + i * 11, 6, 3), QColor(0, 160, 0));
  }
  if (welcome) return;
  QFont font = p.font();
  font.setPixelSize(11);
  p.setFont(font);
  for (int step = 0; step < 4; ++step) {
    // The last step starts at 46 + 3 * 23 = 115 and its 20-pixel row ends at 135, above the first
    // drive at 148.
    const int y = kMarkTop + step * kMarkPitch;
    p.setPen(Qt::white);
    p.drawText(QRect(kMarkX + 18, y, kPictureWidth - kMarkX - 18, 20), Qt::AlignVCenter, kStepNames[size_t(step)]);
    if (!marks[size_t(step)]) continue;
    // The done mark: a tick in a 14 x 20 cell.
    QPen tick(QColor(255, 255, 0), 3);
    p.setPen(tick);
    p.drawLine(kMarkX + 1, y + 10, kMarkX + 5, y + 15);
    p.drawLine(kMarkX + 5, y + 15, kMarkX + 13, y + 4);
  }
}

CWizardPage::CWizardPage(CRaidSheet &sheet, const char *class_name, const QString &title)
    : QWizardPage(&sheet), sheet_(sheet) {
  setObjectName(class_name);
  // The title is the page's tab caption; the sheet draws no header.
  setWindowTitle(title);
  // A child widget would otherwise appear together with its parent; an explicit hide keeps it out
  // of sight until it is shown itself.
  hide();
}

// Entering a step again makes it unfinished until MarkStepDone. The mark is cleared before the
// copy so the picture shows it gone. A negative step means the page has no mark.
void CWizardPage::OnSetActive() {
  ConfigEngine *engine = App().Context().engine;
  if (engine && step >= 0) engine->Wizard().AssistStepMarks[size_t(step)] = 0;
  if (!picture_) return;
  if (engine) picture_->marks = engine->Wizard().AssistStepMarks;
  picture_->update();
}

// Only the engine's state changes here; a picture shows the new mark once its page is next
// activated.
void CWizardPage::MarkStepDone() {
  ConfigEngine *engine = App().Context().engine;
  if (engine && step >= 0) engine->Wizard().AssistStepMarks[size_t(step)] = 1;
}

QBoxLayout *CWizardPage::LayOutWithPicture(int welcome) {
  outer_ = new QVBoxLayout(this);
  auto *row = new QHBoxLayout;
  picture_ = new CWizardPicture(this, welcome);
  row->addWidget(picture_, 0, Qt::AlignTop);
  auto *area = new QVBoxLayout;
  row->addLayout(area, 1);
  outer_->addLayout(row, 1);
  return area;
}

QLabel *CWizardPage::Label(const QString &text, int id) {
  auto *label = new QLabel(text, this);
  label->setWordWrap(true);
  if (id) Named(label, id);
  return label;
}

void CWizardPage::AddButtons(bool back, bool next, QPushButton *extra) {
  // A page without a picture has no outer layout yet, and a widget can hold only one.
  if (!outer_) outer_ = new QVBoxLayout(this);
  auto *row = new QHBoxLayout;
  row->addStretch();
  // Adds each button as it is called, so the order of the calls below is the order in the row,
  // with the extra button just before Cancel.
  auto button = [&](const char *text, int id) {
    auto *b = Named(new QPushButton(text, this), id);
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
  };
  if (back) connect(button("< Back", 392), &QPushButton::clicked, this, [this] { sheet_.PressBack(); });
  if (next) connect(button("Next >", 383), &QPushButton::clicked, this, [this] { sheet_.PressNext(); });
  if (extra) row->addWidget(extra);
  connect(button("Cancel", 2), &QPushButton::clicked, this, [this] { sheet_.close(); });
  outer_->addLayout(row);
}

CPendingPage::CPendingPage(CRaidSheet &sheet, const char *class_name, const QString &title)
    : CWizardPage(sheet, class_name, title) {
  QBoxLayout *area = LayOutWithPicture(0);
  area->addWidget(Label(title));
  area->addStretch();
  AddButtons(true, true);
}

} // namespace san
