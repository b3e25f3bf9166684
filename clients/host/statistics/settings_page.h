// The "Settings" page of the Statistics View (dialog 2355): the devices and
// operations that become items, their colours and lines, the sample
// period, and the file buttons (settings_page_files.cpp). The lists'
// logic is StatDeviceLists, the items' rules settings_items.h; this class
// binds the controls to them and to the sheet's model.
#pragma once

#include <string>
#include <vector>

#include "clients/host/statistics/settings_items.h"
#include "clients/host/statistics/statist_sheet.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace host {

inline constexpr char kStatisticsModeName[] = "Statistics";

class CSSettings : public CStatisticsPage {
public:
  CSSettings(CStatistSheet &sheet, CClientApp &app);

  // The page's initialisation: the data sources (the server's name, then
  // the application's recent history files), the live lists, the combos'
  // first rows and the sheet's title. False after the statistics box when
  // a controller's report could not be read.
  bool InitPage();
  void OnSetActive() override;
  // The period checked (1-255 s for the live trace, 1-600 s for a saved
  // history: the range box, the page stays), the history opened (a saved
  // one read-only), then the sample period applied.
  bool OnKillActive() override;

  // The lists of the current server; false after the statistics box.
  bool BuildControllerListLive();
  // The lists of the open saved history.
  void BuildControllerListFromFile();
  // "Statistics (<data source>)".
  void SetWindowTitle();
  // The application's recent history files become the data sources 1 and up.
  void StoreRecentSources();

  // Handlers of the buttons (641, 656, 659, 650, 644, 647, 653, 692).
  void OnNew();
  void OnAddTo();
  void OnDelete();
  void OnDeleteAll();
  void OnSaveSettings();
  void OnOpenSettings();
  void OnCaptureData();
  void OnDisplayData();

  StatDeviceLists &Lists() { return lists_; }
  int SelectedRow() const { return selected_row_; }
  const std::vector<std::string> &DataSources() const { return sources_; }
  int DataSourceIndex() const { return source_index_; }
  int CaptureState() const { return capture_state_; }
  const std::string &CaptureFile() const { return capture_file_; }

private:
  StatItemList &Items();
  bool Live() const;
  // The list widgets from lists_ (signals blocked), and back.
  void ShowLists();
  void TakeSelection(QListWidget *list, SelectionList &into);
  void OnControllersChanged();
  void OnChannelsChanged();
  void OnDeviceType(bool physical);
  void OnItemRowChanged();
  ItemLook Look() const;
  void UpdateButtons();
  void UpdateListEnabling();
  void AddItemRow();
  void RefreshItemRows();
  void SetDescription(const std::string &text);
  // The period edit's value when it is a whole number in 1..largest; else
  // the range box and nullopt.
  std::optional<int> ReadPeriod(int largest);
  void ShowPeriod(int seconds);
  void SetCaptureText();
  // Stops the sampling and closes the history, its newest partial page
  // written first (the temporary one is deleted).
  void CloseHistory();
  // Opens the named history: the live one created, a saved one read-only.
  int OpenHistory();

  CStatistSheet &sheet_;
  CClientApp &app_;
  StatDeviceLists lists_;
  int selected_row_ = -1;
  std::string description_;
  std::vector<std::string> sources_;
  int source_index_ = 0;
  int capture_type_ = 1, capture_state_ = 0;
  std::string capture_file_, settings_file_;
  int period_ = 1;

  QListWidget *controllers_, *channels_, *targets_, *drives_;
  QLineEdit *description_edit_, *period_edit_;
  QRadioButton *physical_, *logical_;
  QComboBox *operation_, *colour_, *line_;
  QPushButton *new_, *add_to_, *delete_, *delete_all_, *capture_, *display_;
  QTreeWidget *items_;
};

} // namespace host
