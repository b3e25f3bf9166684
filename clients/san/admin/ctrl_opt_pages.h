// The pages of the Controller Options sheet. Basic (2363), Advanced
// (2362), Expert (2364) and Fibre (2365) edit the sheet's edited
// parameter block through an OptionEditor, so each change is counted
// against the reference block and the sheet's Apply is offered exactly
// while something differs. SCSI Parameters (767) shows and sets the SCSI
// channels' transfer settings; Speeds (758) the fibre link speeds.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "clients/san/admin/options_controls.h"
#include "clients/san/link/ctrl_opt_channels.h"
#include "clients/san/link/ctrl_opt_fields.h"

namespace san {

// What a page knows of the current controller.
struct OptionContext {
  int type_code = 0;
  int firmware_number = 0;
  uint16_t capability_word = 0; // bit 2: a partner controller's signals and controls
  int link_type = 0;
  bool PartnerControls() const { return capability_word & 0x4; }
};

// A page over the two holders; apply(bool) sets the sheet's Apply button.
class OptionBlockPage : public QWidget {
public:
  OptionBlockPage(ControllerParamBlock &edited, ControllerParamBlock &reference, const OptionContext &context,
                  std::function<void(bool)> apply, const char *name);
  bool IsModified() const { return modified_; }

protected:
  // A check box bound to the single field of control on page.
  QCheckBox *FieldBox(QWidget *parent, OptPage page, int id, const char *text);
  // After an edit: the page's mark and the sheet's Apply follow the count.
  void Changed();
  OptionEditor editor_;
  OptionContext context_;

private:
  std::function<void(bool)> apply_;
  bool modified_ = false;
};

class UlmarCtrlOptBasic : public OptionBlockPage {
public:
  UlmarCtrlOptBasic(ControllerParamBlock &e, ControllerParamBlock &r, const OptionContext &c, std::function<void(bool)> a);

private:
  void SetRebuildRate(int rate, bool move_bar);
  RangeEdit *rate_edit_;
  QScrollBar *rate_bar_;
};

class UlmarCtrlOptAdvanced : public OptionBlockPage {
public:
  UlmarCtrlOptAdvanced(ControllerParamBlock &e, ControllerParamBlock &r, const OptionContext &c,
                       std::function<void(bool)> a);

private:
  void RebootBoxClicked(bool checked);
  void RecomputeReboot();
  QCheckBox *reboot_ = nullptr;
  QComboBox *limit_ = nullptr, *interval_ = nullptr;
  QLabel *queue_label_ = nullptr;
};

class UlmarCtrlOptExpert : public OptionBlockPage {
public:
  UlmarCtrlOptExpert(ControllerParamBlock &e, ControllerParamBlock &r, const OptionContext &c,
                     std::function<void(bool)> a);

private:
  void ShowDelay(int delay);
  QRadioButton *set_a_, *set_b_, *slp_, *debug_;
  QLabel *delay_label_;
  uint8_t first_baud_ = kFirstBaudCode;
};

class UlmarCtrlOptFibre : public OptionBlockPage {
public:
  UlmarCtrlOptFibre(ControllerParamBlock &e, ControllerParamBlock &r, const OptionContext &c,
                    std::function<void(bool)> a);

private:
  struct LoopControls {
    QCheckBox *box;
    RangeEdit *edit;
    QScrollBar *bar;
  };
  std::array<LoopControls, 4> loops_{};
};

class UlmarCtrlOptSpeed : public OptionBlockPage {
public:
  UlmarCtrlOptSpeed(ControllerParamBlock &e, ControllerParamBlock &r, const OptionContext &c,
                    std::function<void(bool)> a, CServerConnection &link);
  // The list's rows, inserted the first time the page is shown.
  void FillList();

protected:
  void showEvent(QShowEvent *event) override;

private:
  void HostRadio(int code);
  void ListClicked();
  void SelectAll(bool all);
  QTreeWidget *list_;
  std::array<QRadioButton *, 5> host_{}, disk_{};
  QPushButton *select_all_, *deselect_all_;
  std::vector<HostPort> ports_;
  bool filled_ = false;
};

class CUlmarCtrlOptScsiParms : public QWidget {
public:
  CUlmarCtrlOptScsiParms(CServerConnection &link, std::function<void(bool)> apply);
  // The settings the sheet writes on Apply.
  const ChannelSettings &Settings() const { return discovery_.settings; }

private:
  void ShowSetting(int channel);
  void WidthOrSpeed(bool width, int value);
  void Synchronise();
  void SelectAll();
  void DeselectAll();
  std::vector<int> Checked() const;
  std::function<void(bool)> apply_;
  ChannelDiscovery discovery_;
  std::array<QCheckBox *, kMaxScsiChannels> channels_{};
  QRadioButton *wide_, *narrow_;
  std::array<QRadioButton *, 5> speeds_{};
  QCheckBox *select_all_, *deselect_all_;
  QLabel *rate_;
};

} // namespace san
