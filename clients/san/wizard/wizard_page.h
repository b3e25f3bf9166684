// What every page of the configuration wizard shares: the picture on its
// left with the assisted steps' done marks, the bold fonts, the button
// row (Back 392, Next 383, Apply, Cancel 2) that moves through the sheet,
// and the activation hooks the sheet calls when a page is shown or left.
#pragma once

#include <QWidget>
#include <QWizardPage>
#include <array>
#include <cstdint>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace san {

class CRaidSheet;

// SetLargeBoldFont: a bold "Arial" of 16 pixels while the launcher bridge
// is open, else 18, keeping the rest of the control's font.
void SetLargeBoldFont(QWidget *control);
// SetBoldFont: the control's font made bold.
void SetBoldFont(QWidget *control);

// CWizardPicture: the 136 x 200 picture on every page's left; on the step
// pages it carries a done mark for each assisted step whose mark is set.
class CWizardPicture : public QWidget {
public:
  CWizardPicture(QWidget *parent, int welcome);
  int welcome = 0;
  // The marks drawn: Fault Tolerance, RAID Level, Logical Drives, Optimization.
  std::array<int, 4> marks{};
  QSize sizeHint() const override { return {136, 200}; }

protected:
  void paintEvent(QPaintEvent *event) override;
};

class CWizardPage : public QWizardPage {
public:
  // class_name: the page's class, also its object name.
  CWizardPage(CRaidSheet &sheet, const char *class_name, const QString &title);
  // The sheet shows the page (OnSetActive) or leaves it (OnKillActive;
  // false keeps the page, as a refused entry does).
  virtual void OnSetActive();
  virtual bool OnKillActive() { return true; }
  // The sheet's answers changed (a mode was set): the page shows them.
  virtual void LoadAnswers() {}
  CRaidSheet &Sheet() const { return sheet_; }
  CWizardPicture *Picture() const { return picture_; }
  // The assisted step whose done mark the page clears when shown and sets
  // when left (-1: none).
  int step = -1;

protected:
  // The page's done mark set (leaving).
  void MarkStepDone();
  // The picture (control 390) on the left and the page's own area on the
  // right; returns the area's layout.
  QBoxLayout *LayOutWithPicture(int welcome);
  // The button row at the bottom: Back, Next, the extra button (Apply)
  // and Cancel, each only when asked for.
  void AddButtons(bool back, bool next, QPushButton *extra = nullptr);
  // A control with its id as object name.
  template <class W> W *Named(W *w, int id) {
    w->setObjectName(QString("idc%1").arg(id));
    return w;
  }
  QLabel *Label(const QString &text, int id = 0);

private:
  CRaidSheet &sheet_;
  CWizardPicture *picture_ = nullptr;
  QBoxLayout *outer_ = nullptr;
};

// A page whose content later work builds: its title and its buttons.
class CPendingPage : public CWizardPage {
public:
  CPendingPage(CRaidSheet &sheet, const char *class_name, const QString &title);
};

} // namespace san
