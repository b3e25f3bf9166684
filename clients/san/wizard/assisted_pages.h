// The assisted configuration's four question pages: Fault Tolerance (211),
// RAID Level (213), Logical Drives (212) and Optimization (600). Their
// answers live in the sheet's AssistAnswers; the rules are
// clients/san/engine/assist_rules.h's.
#pragma once

#include "clients/san/wizard/wizard_page.h"

// Declares the pages that ask the assisted wizard's questions, each a CWizardPage working on
// answers shared through the sheet. LoadAnswers puts the answers into the controls, OnSetActive
// refreshes what depends on the mode or on other pages, and OnKillActive stores the controls'
// state, returning false to keep the page open.
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace san {

struct AssistAnswers;

// A Yes/No (or first/second) pair of radios.
struct RadioPair {
  // Both stay null until the page's constructor assigns a built pair; the methods use them
  // unchecked.
  QRadioButton *first = nullptr;
  QRadioButton *second = nullptr;
  void Show(int answer);
  int Answer(int previous) const;
  void Enable(bool on);
};

class CFaultTol : public CWizardPage {
public:
  explicit CFaultTol(CRaidSheet &sheet);
  void LoadAnswers() override;
  void OnSetActive() override;
  bool OnKillActive() override;
  RadioPair fault_tolerance, hot_spare; // 399/400, 401/402
};

class COptimizePage : public CWizardPage {
public:
  explicit COptimizePage(CRaidSheet &sheet);
  void LoadAnswers() override;
  void OnSetActive() override;
  bool OnKillActive() override;
  RadioPair raid; // 415/416
  QLabel *first_text = nullptr, *second_text = nullptr; // 414, 1706
};

class CLogDrvPage : public CWizardPage {
public:
  explicit CLogDrvPage(CRaidSheet &sheet);
  void LoadAnswers() override;
  void OnSetActive() override;
  bool OnKillActive() override;
  // The text here is what gets checked and stored; spin only writes into it.
  QLineEdit *count = nullptr;   // 413
  QSpinBox *spin = nullptr;     // 468
  QLineEdit *percent = nullptr; // 449
  QLineEdit *mb = nullptr;      // 1731
  RadioPair initialise;         // 1727/1728

private:
  void ShowCapacity();
  void ShowLimits();
  // Set at the first activation and not cleared, so the initialisation answer is reset once per
  // page object.
  bool shown_once_ = false;
};

class COptimize1Page : public CWizardPage {
public:
  explicit COptimize1Page(CRaidSheet &sheet);
  void LoadAnswers() override;
  bool OnKillActive() override;
  RadioPair write_cache;              // 360/410
  QComboBox *stripe = nullptr;        // 438
  QComboBox *cache_line = nullptr;    // 1729
};

} // namespace san
