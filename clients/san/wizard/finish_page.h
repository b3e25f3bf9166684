// The Finish page (dialog 214) of the assisted and automatic modes: the
// proposal built at each showing, its summary, the Details sheet with the
// proposed disk arrays, and Apply, which commits it.
#pragma once

#include <QDialog>

#include "clients/san/engine/proposal.h"
#include "clients/san/wizard/wizard_page.h"

class QLabel;
class QPushButton;

namespace san {

class CFinishPage : public CWizardPage {
public:
  explicit CFinishPage(CRaidSheet &sheet);
  void LoadAnswers() override;
  void OnSetActive() override;
  bool OnKillActive() override;
  // BuildProposal: the proposal of the answers and its summary.
  void BuildProposal();
  // OnApply: the answers become the defaults, the proposal the plan, then
  // the commit.
  void OnApply();
  const ProposalSummary &Summary() const { return summary_; }
  const AssistParams &Params() const { return params_; }

private:
  void ShowSummary();
  ProposalSummary summary_;
  AssistParams params_{};
  QPushButton *details_ = nullptr;
};

// CConfyraDetails: the proposed disk arrays, read only, on one page
// titled "Details". An expansion proposal is shown as mode 11 while the
// sheet is open.
class CConfyraDetails : public QDialog {
public:
  CConfyraDetails(const QString &caption, QWidget *parent);
};

} // namespace san
