// The SAN mapping pages of the configuration wizard: CListLunMap for
// firmware numbers from 1635 and CListLunMapPage for 1379 to 1634. Both
// bind dialog 2359 "4. SAN Mapping" to the mapping model
// (clients/san/engine/san_mapping.h); the first showing reads the
// controller's WWN table, discovers the hosts and loads the LUN map, and
// Apply starts the commit of the Disk Arrays page.
#pragma once

#include <memory>

#include "clients/san/engine/san_mapping.h"
#include "clients/san/wizard/config_commit.h"
#include "clients/san/wizard/wizard_page.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace san {

class CSanMappingPage : public CWizardPage {
public:
  CSanMappingPage(CRaidSheet &sheet, const char *class_name, bool older);
  ~CSanMappingPage() override;

  void OnSetActive() override;
  bool OnKillActive() override;
  SanMapping *Model() const { return model_.get(); }
  // The planned logical-drive count Apply commits with.
  int PlannedCount() const;

  // The handlers, as the controls call them.
  void OnPort(int port);
  void OnHostCell(int row, int column);
  void OnHostRightClick(int row);
  void OnLunRow(int row);
  void OnLunChosen();
  void OnEnableAll(bool on);
  void OnTopologyChosen();
  void OnSetSequential();
  void OnClearAll();
  void OnRestore();
  void OnChangeHostTag();
  void OnEditHosts();
  void OnApply();

protected:
  void keyPressEvent(QKeyEvent *event) override;

private:
  // The first showing; false when the WWN table could not be read (the
  // wizard then closes).
  bool InitDialog();
  void LoadCurrentMapping();
  // The host discovery walk on its own thread, under the "Checking groups"
  // popup whose Cancel ends it; the rows keep what it found.
  void DiscoverHosts();
  // The default map into the working image: the older page's own form, or
  // the engine's builder (restricted: the ports the controller's topology
  // opens).
  void DefaultMap(bool restricted);
  void FillHostList();
  void FillColumns();
  void FillLunList();
  void ShowPortView();
  void ShowLunCombo();
  void ShowTopologyCombo();
  void Warn(const std::string &text);

  const bool older_;
  bool initialised_ = false;
  bool failed_ = false;
  std::unique_ptr<SanMapping> model_;
  QComboBox *topology_ = nullptr;
  std::array<QRadioButton *, 4> ports_{};
  QTableWidget *hosts_ = nullptr;
  QTableWidget *luns_ = nullptr;
  QComboBox *lun_combo_ = nullptr;
  QCheckBox *enable_all_ = nullptr;
  QPushButton *sequential_ = nullptr, *clear_ = nullptr, *restore_ = nullptr, *tag_ = nullptr, *edit_ = nullptr;
  QPushButton *apply_ = nullptr;
  bool filling_ = false;
};

// CListLunMap: the page for firmware numbers from 1635. The commit writes
// its WWN table (as read, with Edit Hosts' changes) before the LUN map.
class CListLunMap : public CSanMappingPage, public WwnTableSaver {
public:
  explicit CListLunMap(CRaidSheet &sheet) : CSanMappingPage(sheet, "CListLunMap", false) {}
  // The table through san::WriteWwnTable: 1 when written (below firmware
  // 1862 nothing is written, also 1); 0 when the write failed or the page
  // never read a table.
  int WriteWwnTable() override;
};

// CListLunMapPage: the page for firmware numbers 1379 to 1634.
class CListLunMapPage : public CSanMappingPage {
public:
  explicit CListLunMapPage(CRaidSheet &sheet) : CSanMappingPage(sheet, "CListLunMapPage", true) {}
};

// InstallMappingPages: the wizard builds its SAN mapping pages here.
void InstallMappingPages();

} // namespace san
