// "Controller Options" of a new-interface controller: a modal sheet over
// the controller's 128-byte parameter block, read once when the sheet is
// built, with "Controller Options" (dialog 2360) and, with capability bit
// 1, "Advanced" (dialog 747). OK writes the whole block back under the
// controller lock when a page changed something, after the question.
#pragma once

#include <QDialog>
#include <QWidget>

#include "clients/host/engine/controller_param_block.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollBar;
class QTabWidget;

namespace host {

struct CClientApp;
class CControllerOptionsSheet;

class CControllerOptionNewcod : public QWidget {
public:
  CControllerOptionNewcod(CControllerOptionsSheet &sheet, CClientApp &app);
  // The fields shown; false (after the range message) when one is out of range.
  bool TakeData(OptionsMainFields &out);
  void OnClusteringClicked();
  void OnCacheLineChosen(int index);

private:
  struct Rate {
    QLineEdit *edit;
    QScrollBar *bar;
  };
  Rate AddRate(int edit_id, int bar_id, int value);

  CControllerOptionsSheet &sheet_;
  CClientApp &app_;
  QCheckBox *auto_rebuild_ = nullptr, *background_init_ = nullptr, *auto_sizing_ = nullptr, *clustering_ = nullptr;
  Rate rebuild_{}, bgi_{}, zova_{}, check_{};
  QComboBox *cache_line_ = nullptr, *devices_per_spin_ = nullptr, *host_id_ = nullptr;
  QLineEdit *spin_delay_ = nullptr;
  QLabel *active_ = nullptr;
};

class CControllerOptionsAdvanced : public QWidget {
public:
  CControllerOptionsAdvanced(CControllerOptionsSheet &sheet, CClientApp &app);
  // The fields shown; false when an edit holds no number.
  bool TakeData(OptionsAdvancedFields &out);
  void OnChannelChange(int index);

private:
  void ShowSpeed(uint8_t speed);
  uint8_t ShownSpeed() const;

  CControllerOptionsSheet &sheet_;
  QCheckBox *temp_offline_ = nullptr, *patrol_auto_ = nullptr, *polling_ = nullptr;
  QLineEdit *interval_ = nullptr, *patrol_hours_ = nullptr;
  QComboBox *channel_ = nullptr;
  QRadioButton *speed_[3] = {};
  bool fibre_ = false;
  int shown_channel_ = 0;
  std::array<uint8_t, 4> speeds_{};
};

class CControllerOptionsSheet : public QDialog {
public:
  CControllerOptionsSheet(QWidget *parent, CClientApp &app);
  bool HasPages() const { return main_ != nullptr; }
  // The apply of OK: true when the sheet may close (nothing to send, or
  // sent); false after No or a refused lock (the next OK asks again).
  bool Apply();
  void accept() override;

  const ControllerParamBlock &ReadBlock() const { return read_; }
  const OptionsController &Controller() const { return controller_; }
  CControllerOptionNewcod *MainPage() const { return main_; }
  CControllerOptionsAdvanced *AdvancedPage() const { return advanced_; }
  QTabWidget *Tabs() const { return tabs_; }

private:
  CClientApp &app_;
  ControllerParamBlock read_{};
  OptionsController controller_;
  bool applied_ = false;
  QTabWidget *tabs_ = nullptr;
  CControllerOptionNewcod *main_ = nullptr;
  CControllerOptionsAdvanced *advanced_ = nullptr;
};

// 32869 on the new interface: the sheet, run modal when its block was read.
void RunControllerOptionsSheet(CClientApp &app);

} // namespace host
