// The assisted configuration's step pages: "2. Fault Tolerance"
// (CFaultTol, 211), "3. RAID Level" (COptimizePage, 213), "4. Logical
// Drives" (CLogDrvPage, 212) and "5.Optimization" (COptimize1Page, 600).
// Each binds its controls to the sheet's answers (AssistAnswers), clears
// its step mark when it becomes active and sets it when it is left.
#pragma once

#include "clients/host/wizard/wizard_page.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace host {

class CFaultTol : public CRaidPage {
public:
  explicit CFaultTol(CRaidSheet &sheet);
  void OnSetActive() override;
  bool OnKillActive() override;

private:
  QButtonGroup *fault_tolerance_;
  QButtonGroup *hot_spare_;
};

class COptimizePage : public CRaidPage {
public:
  explicit COptimizePage(CRaidSheet &sheet);
  void OnSetActive() override;
  bool OnKillActive() override;

private:
  QButtonGroup *raid_;
  QLabel *text414_, *text1706_;
  QRadioButton *first_, *second_;
};

class CLogDrvPage : public CRaidPage {
public:
  explicit CLogDrvPage(CRaidSheet &sheet);
  void OnSetActive() override;
  bool OnKillActive() override;

private:
  void ShowAnswers();
  QLineEdit *count_, *percent_, *capacity_;
  QSpinBox *spin_;
  QButtonGroup *initialise_;
};

class COptimize1Page : public CRaidPage {
public:
  explicit COptimize1Page(CRaidSheet &sheet);
  void OnSetActive() override;
  bool OnKillActive() override;

private:
  QButtonGroup *write_cache_;
  QComboBox *stripe_, *cache_line_;
};

// FillStripeCacheCombos: both combos emptied and disabled; the stripe
// sizes of the controller and the cache-line choices, as "<n> KB".
void FillStripeCacheCombos(QComboBox *stripe, QComboBox *cache_line, bool new_interface);

} // namespace host
