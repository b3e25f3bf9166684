// CRaidSheet: the configuration wizard, one modeless sheet that holds
// every page of every way of configuring a controller. Only the welcome
// page is shown until SetMode chooses the mode's pages; the pages move
// with their own buttons. The decisions (pages, captions, state, answers)
// are clients/san/engine/wizard_modes.h's; this class binds them to the
// pages, the engine and the application.
#pragma once

#include <QWizard>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "clients/platform/window_messages.h"
#include "clients/san/engine/wizard_modes.h"

namespace san {

class ConfigEngine;
class CWizardPage;

class CRaidSheet : public QWizard {
public:
  // Builds every page, starts a configuration session, sets WizardMode and
  // the applied mode to 255 and shows the welcome page only; the current
  // server and controller are recorded. The caller shows it modeless.
  CRaidSheet(const std::string &caption, QWidget *parent);
  ~CRaidSheet() override;

  // SetMode: the mode's pages, caption, state and answers, then its first
  // page. The same mode again only shows its first page again.
  void SetMode(int mode);
  // The page after or before the shown one.
  void PressNext();
  void PressBack();
  // The controller window closes: the sheet goes.
  void CloseSheet() { close(); }
  // The Apply buttons (483) of the Disk Arrays page and the older Logical
  // Drives page enabled or disabled; the mapping pages' Apply stays theirs.
  void EnableApply(bool on);
  // EstimateAddCapacity: MB a new logical drive could get on the
  // controller, 0 without logical drives. The engine is fresh afterwards.
  uint32_t EstimateAddCapacity();
  // ShowDetails: the Finish page's proposal placed in the engine's tables
  // and shown in the Details sheet, modal; the mode is kept.
  void ShowDetails();

  // While the sheet's own code waits in an event loop (a page's host
  // discovery, a commit), a deletion of the sheet (a close meanwhile: the
  // controller's window going, a drive failing) waits until the last hold
  // ends: the waiting code runs on the sheet's pages. A close still hides
  // the sheet at once.
  class DeletionHold {
  public:
    explicit DeletionHold(CRaidSheet &sheet);
    ~DeletionHold();
    DeletionHold(const DeletionHold &) = delete;
    DeletionHold &operator=(const DeletionHold &) = delete;

  private:
    CRaidSheet &sheet_;
  };

  CWizardPage *Page(WizardPage page) const { return pages_[size_t(page)]; }
  // The pages shown, in order, and the one in front.
  const std::vector<WizardPage> &Shown() const { return shown_; }
  WizardPage Active() const;
  AssistAnswers &Answers() { return answers_; }
  ConfigEngine &Engine() const;
  int server = 0;
  int controller = 0;

protected:
  void closeEvent(QCloseEvent *event) override;
  // WM_CLOSE posted by the application closes the sheet.
  bool event(QEvent *event) override;

private:
  void ShowIndex(int index);
  void RemoveStepPages();
  void AddPages(const std::vector<WizardPage> &pages);
  // The answers of an assisted or automatic mode.
  void LoadModeAnswers(int mode);

  std::array<CWizardPage *, kWizardPageCount> pages_{};
  std::vector<WizardPage> shown_;
  int active_ = 0;
  AssistAnswers answers_;
  int deletion_holds_ = 0;
  bool deletion_pending_ = false;
  // Live while it exists, so a posted WM_CLOSE reaches it.
  plat::LiveWindow live_{this};
};

// ChooseExpansion: ChooseExpansionArray over the controller window's
// unconfigured cells and the controller's logical drives.
void ChooseExpansion(ExpandArrayInfo &expand);

// The sheet the application keeps open, or none.
CRaidSheet *OpenWizard();

} // namespace san
