// CRaidSheet: the configuration wizard, a modeless sheet over the
// controller view. Its welcome page chooses a method and an operation
// (the wizard mode); SetMode rebuilds the pages behind the welcome page
// for that mode; the pages carry their own navigation buttons and call
// PressNext and PressBack; every mode ends in ApplyConfiguration.
//
// The Disk Arrays and Logical Drives pages come from the page factory
// (WizardPageFactory), which the manual pages fill; until then it makes
// placeholders.
#pragma once

#include <QWizard>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "clients/host/engine/assist_settings.h"
#include "clients/host/engine/disk_arrays_editing.h"
#include "clients/host/engine/wizard_modes.h"
#include "clients/host/shell/view_seams.h"
#include "clients/host/wizard/zova_pages.h"
#include "clients/platform/window_messages.h"

namespace host {

struct CClientApp;
class CCardView;
class CConfigEditor;
class CRaidPage;
class CRaidSheet;

// Makes the page of the given kind for sheet (read_only: the Details
// sheet's Disk Arrays page); null: a placeholder.
using WizardPageFactory = std::function<CRaidPage *(WizardPage page, CRaidSheet &sheet, bool read_only)>;
// The application's factory of the Disk Arrays and Logical Drives pages.
WizardPageFactory &ManualPageFactory();

class CRaidSheet : public QWizard {
public:
  // The sheet of app's current controller over view (the controller view):
  // its pages built, a configuration session started, the welcome page
  // added. The application holds it as its open wizard while it lives.
  CRaidSheet(CClientApp &app, const std::string &caption, QWidget *view);
  ~CRaidSheet() override;

  // The wizard opener (command 32865): the sheet made and shown modeless.
  static CRaidSheet *Open(CClientApp &app, const std::string &caption, QWidget *view);

  // SetMode: the mode's pages, title and first page. 0; 1 when the
  // configuration session cannot start (the pages and mode stay).
  int SetMode(int mode);
  void PressNext();
  void PressBack();
  // WM_CLOSE to the sheet (the pages' Cancel).
  void PostClose();
  // CloseSheet: the controller view goes: the application's wizard and
  // busy flags are cleared and the edit model lets go of the finish page
  // (the view deletes the window).
  void CloseSheet();
  // The commit every mode ends in.
  void ApplyConfiguration();
  // FollowDeviceScan (after Scan Devices, whose view refresh left the
  // edit model's plan alone): the drives the scan found or lost join or
  // leave the unused drives, each Logical Drives page (older and newer
  // form) that the mode has and that was shown since is activated again,
  // the Disk Arrays panes are laid out and drawn again, and the sheet
  // comes to the front.
  void FollowDeviceScan();
  // ShowDetails: the Details sheet over the proposal, modally; the mode
  // it changed comes back.
  void ShowDetails();
  // A read-only Disk Arrays page for the Details sheet.
  CRaidPage *MakeDetailsPage();
  // GetAddCapacity: MB automatic planning can give to added logical
  // drives (0 without logical drives); the trial plan is discarded.
  uint64_t GetAddCapacity();
  // LoadAssistDefaults with the mode's set-up (modes 5 to 10).
  void LoadAssistDefaults(int mode);

  WizardPage ActivePage() const;
  // The pages in order, "1.Welcome" first.
  std::vector<WizardPage> PageOrder() const;
  CRaidPage *Page(WizardPage page) const;
  int LastMode() const { return last_mode_; }
  int Mode() const;
  void SetWizardMode(int mode);

  CClientApp &App() const { return app_; }
  ControllerWorkspace Workspace() const;
  CCardView *View() const;
  CConfigEditor *EditModel() const;
  bool Newer609() const;
  std::array<int, 4> &StepMarks() { return marks_; }
  AssistAnswers &Answers() { return answers_; }
  OnlineSelections &Online() { return online_; }
  bool BackgroundInitSupport() const { return background_init_support_; }
  int SmartBackgroundInit() const { return smart_background_init_; }

  // The controller's cache-line size (KB), 8 until it reports another.
  uint16_t CacheLineKb() const { return cache_line_kb_; }

  // The Disk Arrays page's working values.
  DiskArraysSheetValues arrays_page;
  // The array the Disk Arrays page selected for Defragment Array, -1 none.
  int defragment_array = -1;

protected:
  bool event(QEvent *event) override;

private:
  void Activate(WizardPage page);
  void OnPageChanged(int id);
  CRaidPage *MakePage(WizardPage page);
  void ClearAppFields();
  void ReadCacheLineSize();

  CClientApp &app_;
  QWidget *view_;
  std::map<WizardPage, CRaidPage *> pages_;
  std::vector<WizardPage> order_; // after the welcome page
  std::set<WizardPage> shown_;     // pages of the mode activated so far
  std::array<int, 4> marks_{};
  AssistAnswers answers_;
  OnlineSelections online_;
  int last_mode_ = kWizardNone;
  bool background_init_support_ = false;
  int smart_background_init_ = 0;
  int server_ = 0;
  int controller_ = 0;
  bool cleared_ = false;
  uint16_t cache_line_kb_ = 8;
  plat::LiveWindow live_{this}; // takes posted WM_CLOSE
};

} // namespace host
