// The Controller Options of controllers without the new command
// interface: CControllerOptionsDlg (302) over the 64-byte old parameter
// record and its sub-dialogs CAdvancedControllerOptionsDlg (708),
// CExpertControllerOptionsDlg (709) and CFibreControllerOptionsDlg (710).
// Each reads the record when it opens and again when OK is pressed, sets
// only its own fields in that fresh copy and writes it back, so what one
// dialog wrote is never undone by another.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <array>
#include <memory>

#include "clients/san/admin/options_controls.h"
#include "clients/san/link/ctrl_opt_old_record.h"

namespace san {

class CClientApp;
class CServerConnection;

// What the sub-dialogs share: the record read at opening, OK (1) enabled
// by the first change, and the rewrite on OK.
class OldOptionsDialog : public QDialog {
public:
  // False when the opening read failed (the box was shown; the dialog
  // is not run).
  bool Loaded() const { return loaded_; }

protected:
  OldOptionsDialog(QWidget *parent, const char *name, const char *title);
  // The buttons row under the controls (extra: more buttons before OK).
  void AddButtons(QLayout *into, QWidget *extra = nullptr);
  void Touched();
  // Reads the record again, stores the fields and writes with the reset
  // rule; then OK, or the connection box and Cancel.
  void Finish(const std::function<void(OldControllerParams &)> &store,
              bool (*reset_rule)(const OldControllerParams &, const OldControllerParams &));
  OldControllerParams record_{};
  QPushButton *ok_ = nullptr;
  bool loaded_ = false;
  int type_code_ = 0;
};

class CAdvancedControllerOptionsDlg : public OldOptionsDialog {
public:
  explicit CAdvancedControllerOptionsDlg(QWidget *parent);

private:
  AdvancedOld values_;
  QPushButton *expert_ = nullptr;
};

class CExpertControllerOptionsDlg : public OldOptionsDialog {
public:
  explicit CExpertControllerOptionsDlg(QWidget *parent);

private:
  ExpertOld values_;
};

class CFibreControllerOptionsDlg : public OldOptionsDialog {
public:
  explicit CFibreControllerOptionsDlg(QWidget *parent);

private:
  FibreOld values_;
};

class CControllerOptionsDlg : public QDialog {
public:
  CControllerOptionsDlg(QWidget *parent, CClientApp &app);
  ~CControllerOptionsDlg() override;
  bool Loaded() const { return loaded_; }
  void OnOK();

private:
  void ShowChannel(int channel);
  void StoreChannel();
  void UpdateRate();
  int SpeedRadio() const;
  void Touched();
  CClientApp &app_;
  std::unique_ptr<CServerConnection> link_; // a copy of the current connection
  bool loaded_ = false;
  uint8_t wide_byte_ = 0; // controller information byte 0
  int type_code_ = 0;
  int channel_ = 0;
  ClassicOptions values_;
  OldControllerParams as_read_{};
  QComboBox *channel_combo_ = nullptr, *spin_ = nullptr, *devices_ = nullptr;
  std::array<QRadioButton *, 6> speeds_{};
  QRadioButton *wide_ = nullptr, *narrow_ = nullptr;
  QLabel *rate_ = nullptr;
  RangeEdit *rebuild_ = nullptr, *initial_ = nullptr, *sequential_ = nullptr;
  QScrollBar *rebuild_bar_ = nullptr;
  QCheckBox *background_ = nullptr, *auto_rebuild_ = nullptr;
  QPushButton *ok_ = nullptr, *advanced_ = nullptr, *fibre_ = nullptr;
};

// RunClassicControllerOptions: the dialog over the frame, modal, when its
// opening read succeeded.
void RunClassicControllerOptions(CClientApp &app);

} // namespace san
