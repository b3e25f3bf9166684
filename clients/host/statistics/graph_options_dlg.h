// "Graph Options" (dialog 686): the Y scaling, visibility and highlight of
// the Line Graph's selected items. Unit and offset are asked only without
// autoscaling; Highlight only for one selected row that is not the
// highlighted one; a highlighted item is always visible.
#pragma once

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QLineEdit;

namespace host {

struct CClientApp;

struct GraphOptions {
  bool autoscale = true, visible = true, highlight = false;
  float unit = 1.0f;  // 0.1 to 10000
  int32_t offset = 0; // 0 to 999,999,999
};

class CGraphOptionsDlg : public QDialog {
public:
  CGraphOptionsDlg(CClientApp &app, const GraphOptions &options, int selectedRows, QWidget *parent);
  const GraphOptions &Options() const { return options_; }
  // The fields checked (the range box and nothing taken when one is out).
  void accept() override;

private:
  void UpdateEnabling();
  CClientApp &app_;
  GraphOptions options_;
  int selected_rows_;
  QCheckBox *autoscale_, *visible_, *highlight_;
  QLineEdit *unit_, *offset_;
};

} // namespace host
