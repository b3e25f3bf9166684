// The Finish page of the assisted and automatic modes (dialog 214): the
// proposal's summary, "Details..." and "Apply", which hands the proposal
// to the commit.
#pragma once

#include <map>

#include "clients/host/engine/wizard_proposal.h"
#include "clients/host/wizard/wizard_page.h"

class QLabel;

namespace host {

class CFinishPage : public CRaidPage {
public:
  explicit CFinishPage(CRaidSheet &sheet);
  void OnSetActive() override;
  bool OnKillActive() override;
  // Apply (420): the answers remembered, the proposal applied, the commit.
  void OnApply();
  // Details (422): the proposal shown in the Details sheet, then built again.
  void OnDetails();
  const ProposalSummary &Summary() const { return summary_; }
  void ResetProposal() { summary_ = {}; }

private:
  ProposalContext Context() const;
  void ShowSummary();
  std::map<int, QLabel *> values_;
  ProposalSummary summary_;
  FinishAnswers answers_;
  QPushButton *details_ = nullptr;
};

} // namespace host
