// What every page of the configuration wizard shares: the picture panel
// beside it (CWizardSidePanel, control 390), its own navigation buttons
// (the sheet's are hidden), the activation and leaving hooks the sheet
// calls, the title and bold fonts, and the help of its controls.
#pragma once

#include <QPushButton>
#include <QWidget>
#include <QWizardPage>
#include <array>
#include <string>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace host {

class CRaidSheet;

// The picture beside each page: the welcome picture (flag set) or the
// step picture with a check mark beside each assisted step that is done.
class CWizardSidePanel : public QWidget {
public:
  static constexpr int kWidth = 136, kHeight = 200;
  CWizardSidePanel(bool welcome, const std::array<int, 4> *marks, QWidget *parent);
  QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  bool welcome_;
  const std::array<int, 4> *marks_;
};

// A wizard page: the panel at the left, the page's controls at the right
// (Body()), its buttons in a row below (Buttons()).
class CRaidPage : public QWizardPage {
public:
  CRaidPage(CRaidSheet &sheet, const char *class_name, const char *title, bool welcome = false);
  // OnSetActive: the page became the active one. OnKillActive: it is
  // being left; false keeps it.
  virtual void OnSetActive() {}
  virtual bool OnKillActive() { return true; }
  CRaidSheet &Sheet() const { return sheet_; }
  // A control by its id ("idc<id>"), or null.
  QWidget *Control(int id) const { return findChild<QWidget *>(QString("idc%1").arg(id)); }

protected:
  QVBoxLayout *Body() const { return body_; }
  QHBoxLayout *Buttons() const { return buttons_; }
  QPushButton *AddButton(const char *text, int id);
  // The usual row: Cancel, "< Back", "Next >" (each when asked for).
  void AddNavigation(bool back, bool next);
  static void SetTitleFont(QWidget *control);
  static void SetBoldFont(QWidget *control);
  void InstallHelp(const uint32_t *pairs);

private:
  CRaidSheet &sheet_;
  QVBoxLayout *body_;
  QHBoxLayout *buttons_;
};

} // namespace host
