/*
 * Draws the picture panel and builds the common frame of a wizard page: panel at the left, body at
 * the right, a button row below. A derived page fills the body and adds its buttons, and clicks on
 * the navigation buttons are passed on to the sheet. Buttons are named "idc" plus their number,
 * and Control() finds them again by that name.
 */
#include "clients/host/wizard/wizard_page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "clients/host/shell/dialog_help.h"
#include "clients/host/wizard/raid_sheet.h"

namespace host {
namespace {

// Where the step marks sit on the step picture (steps 2 to 5).
constexpr int kMarkX = 19;
// Top of each mark in pixels, 23 apart; the entries run in the same order as kStepNames and the
// sheet's step marks.
constexpr std::array<int, 4> kMarkY = {46, 69, 92, 115};
constexpr int kMarkWidth = 14, kMarkHeight = 20;
constexpr const char *kStepNames[] = {"Fault Tolerance", "RAID Level", "Logical Drives", "Optimization"};

} // namespace

CWizardSidePanel::CWizardSidePanel(bool welcome, const std::array<int, 4> *marks, QWidget *parent)
    : QWidget(parent), welcome_(welcome), marks_(marks) {
  setObjectName("idc390");
  setFixedSize(kWidth, kHeight);
}

void CWizardSidePanel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, kHeight);
  sky.setColorAt(0, QColor(0, 64, 128));
  sky.setColorAt(1, QColor(0, 128, 160));
  p.fillRect(rect(), sky);
  p.setPen(Qt::white);
  if (welcome_) {
    // Three drives of an array.
    for (int i = 0; i < 3; ++i) {
      const QRect drive(28, 40 + i * 44, 80, 32);
      p.setBrush(QColor(200, 210, 220));
      p.drawRoundedRect(drive, 4, 4);
      p.setBrush(QColor(0, 200, 0));
      p.drawEllipse(drive.right() - 14, drive.top() + 12, 8, 8);
    }
    return;
  }
  QFont small = p.font();
  small.setPointSize(7);
  p.setFont(small);
  for (int i = 0; i < 4; ++i) {
    const QRect box(kMarkX, kMarkY[size_t(i)], kMarkWidth, kMarkHeight);
    p.setBrush(Qt::white);
    // Cutting 3 pixels at top and bottom turns the 14 by 20 area into a 14 by 14 box.
    p.drawRect(box.adjusted(0, 3, 0, -3));
    p.drawText(QRect(kMarkX + kMarkWidth + 6, kMarkY[size_t(i)], kWidth, kMarkHeight), Qt::AlignVCenter,
               kStepNames[i]);
    if (marks_ && (*marks_)[size_t(i)]) {
      QPen tick(QColor(0, 128, 0), 3);
      p.setPen(tick);
      p.drawPolyline(QPolygon({QPoint(box.left() + 2, box.center().y()), QPoint(box.center().x(), box.bottom() - 4),
                               QPoint(box.right() + 2, box.top())}));
      // The tick left a green pen, and the next label is drawn with the current pen, so white has
      // to come back here.
      p.setPen(Qt::white);
    }
  }
}

CRaidPage::CRaidPage(CRaidSheet &sheet, const char *class_name, const char *title, bool welcome)
    : sheet_(sheet) {
  setObjectName(class_name);
  setTitle(title);
  auto *outer = new QVBoxLayout(this);
  auto *row = new QHBoxLayout;
  // The panel keeps the address of the sheet's marks, not a copy, so a repaint shows their current
  // state and the array must outlive the panel.
  row->addWidget(new CWizardSidePanel(welcome, &sheet.StepMarks(), this), 0, Qt::AlignTop);
  body_ = new QVBoxLayout;
  row->addLayout(body_, 1);
  outer->addLayout(row, 1);
  buttons_ = new QHBoxLayout;
  buttons_->addStretch();
  outer->addLayout(buttons_);
}

QPushButton *CRaidPage::AddButton(const char *text, int id) {
  auto *button = new QPushButton(text, this);
  button->setObjectName(QString("idc%1").arg(id));
  // An auto-default button that has the focus would answer Enter in a dialog; this turns that off.
  button->setAutoDefault(false);
  buttons_->addWidget(button);
  return button;
}

void CRaidPage::AddNavigation(bool back, bool next) {
  if (back) connect(AddButton("< Back", 392), &QPushButton::clicked, this, [this] { sheet_.PressBack(); });
  if (next) connect(AddButton("Next >", 383), &QPushButton::clicked, this, [this] { sheet_.PressNext(); });
  connect(AddButton("Cancel", 2), &QPushButton::clicked, this, [this] { sheet_.PostClose(); });
}

void CRaidPage::SetTitleFont(QWidget *control) {
  QFont f("Arial");
  f.setPixelSize(18);
  f.setBold(true);
  control->setFont(f);
}

void CRaidPage::SetBoldFont(QWidget *control) {
  QFont f = control->font();
  f.setBold(true);
  control->setFont(f);
}

void CRaidPage::InstallHelp(const uint32_t *pairs) { InstallDialogHelp(this, pairs); }

} // namespace host
