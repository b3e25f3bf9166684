// CLogDrvConfRnd, the "3. Logical Drives" page of firmware newer than
// 6.09: an array chosen in the selector (CArraySelectCombo), its planned
// logical drives in eight rows with their icons (CLdRowIconStatic), and
// the edit row that adds the next one with a number from the pool. What
// the page decides is NewerLogicalDrives'.
#pragma once

#include <QComboBox>
#include <QStyledItemDelegate>
#include <array>
#include <memory>

#include "clients/host/card/item_drawing.h"
#include "clients/host/engine/logical_drives_newer.h"
#include "clients/host/wizard/drv_group_page.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace host {

class CLogDrvConfRnd;

// The array selector: "A<n>" per entry, blue in the highlight font for an
// array on shared channels.
class CArraySelectCombo : public QComboBox {
public:
  CArraySelectCombo(const ItemFonts &fonts, QWidget *parent);
  // The list's entries: the smallest array number and the shared flag.
  void Fill(const std::vector<ArrayChoice> &arrays);

private:
  class Delegate : public QStyledItemDelegate {
  public:
    explicit Delegate(const ItemFonts &fonts, QObject *parent) : QStyledItemDelegate(parent), fonts_(fonts) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

  private:
    ItemFonts fonts_;
  };
  ItemFonts fonts_;
};

// A row's icon that selects its row on a right click.
class CLdRowIconStatic : public CLdIconStatic {
public:
  CLdRowIconStatic(CLogDrvConfRnd &page, int row, QWidget *parent);

protected:
  void mousePressEvent(QMouseEvent *event) override;

private:
  CLogDrvConfRnd &page_;
  int row_;
};

class CLogDrvConfRnd : public CRaidPage {
public:
  explicit CLogDrvConfRnd(CRaidSheet &sheet);
  ~CLogDrvConfRnd() override;

  void OnSetActive() override;
  bool OnKillActive() override;

  NewerLogicalDrives *Logic() { return logic_.get(); }
  // Right click on row r's icon.
  void SelectRow(int row);
  // The rows and the edit row as the plan holds them.
  void Show();

private:
  struct Row {
    QLabel *number = nullptr;
    CLdRowIconStatic *icon = nullptr;
    QLineEdit *logical = nullptr;
    QCheckBox *init = nullptr;
    QCheckBox *write = nullptr;
    QComboBox *stripe = nullptr;
    QComboBox *cache = nullptr;
    QComboBox *raid = nullptr;
    QLabel *utilisation = nullptr;
    QLineEdit *physical = nullptr;
  };
  void Build();
  void StartLogic();
  void ShowEditRow();
  void OnAdd();
  void OnApply();
  void OnRaidChosen();
  void OnSizeLeft(bool logical);
  uint8_t ChosenCode() const;
  bool eventFilter(QObject *watched, QEvent *event) override;

  std::unique_ptr<NewerLogicalDrives> logic_;
  int last_mode_ = -1;
  bool logical_entered_last_ = false;
  ItemFonts fonts_;
  CArraySelectCombo *selector_ = nullptr;
  QComboBox *number_ = nullptr;
  QComboBox *raid_ = nullptr;
  QLineEdit *logical_ = nullptr;
  QLineEdit *physical_ = nullptr;
  QLabel *utilisation_ = nullptr;
  QCheckBox *write_ = nullptr;
  QCheckBox *init_ = nullptr;
  QComboBox *stripe_ = nullptr;
  QComboBox *cache_ = nullptr;
  QScrollBar *bar_ = nullptr;
  std::array<Row, 8> rows_{};
};

} // namespace host
