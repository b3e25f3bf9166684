// The enclosure sheet's pages. The list pages (Information, Details, Vital
// Product Data) fill their list once, at their first activation, and arm
// Locate for the one enclosure selected. The Settings page sets the
// temperature thresholds and alarms of the selected enclosures; the empty
// Settings page only says that the partner controller must make them.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <array>
#include <string>
#include <vector>

#include "clients/san/files/enclosure_tabs.h"

namespace san {

class EnclosureSheet;

// The list every page shows its enclosures in (control id 1017).
inline constexpr int kEnclosureListId = 1017;

// A page of the sheet; Activate runs each time it becomes the current tab.
class EnclosurePage : public QWidget {
public:
  explicit EnclosurePage(EnclosureSheet &sheet) : sheet_(sheet) {}
  virtual void Activate() {}

protected:
  // The state image of a row: the enclosure status (1-3), 4 for none;
  // 16 pixels wide under the launcher bridge or when narrow, else 46.
  QIcon StateImage(int image, bool narrow) const;
  EnclosureSheet &sheet_;
};

// A list page: columns, rows made once, Locate armed by the selection.
class EnclosureListTab : public EnclosurePage {
public:
  EnclosureListTab(EnclosureSheet &sheet, const char *class_name, const std::vector<std::pair<const char *, int>> &columns);
  void Activate() override;
  QTreeWidget *List() const { return list_; }

protected:
  struct Row {
    std::vector<std::string> cells;
    int image = 4;
    size_t enclosure = 0;
  };
  virtual std::vector<Row> Rows() = 0;
  virtual bool NarrowImages() const;

private:
  void OnClick();
  QTreeWidget *list_ = nullptr;
  bool filled_ = false;
};

class EnclosureInfoTab : public EnclosureListTab {
public:
  explicit EnclosureInfoTab(EnclosureSheet &sheet);

protected:
  std::vector<Row> Rows() override;
};

class EnclosureDetailsTab : public EnclosureListTab {
public:
  explicit EnclosureDetailsTab(EnclosureSheet &sheet);

protected:
  std::vector<Row> Rows() override;
};

class EnclosureVpdInfoTab : public EnclosureListTab {
public:
  explicit EnclosureVpdInfoTab(EnclosureSheet &sheet);

protected:
  std::vector<Row> Rows() override;
  bool NarrowImages() const override { return false; }
};

// Settings: thresholds in degrees (scroll bars 1-70), alarm enable and
// Mute for the "Brom" enclosures, Select All / De-select All, Apply.
class EnclosureSettingsTab : public EnclosurePage {
public:
  explicit EnclosureSettingsTab(EnclosureSheet &sheet);
  void Activate() override;

  // Apply: the settings block of every selected enclosure, then 20 s for
  // the controller to take it and the report read again.
  void OnApply();
  // Mute: one alarm block with the mute bit; no wait, no refresh.
  void OnMute();
  void OnSelectAll();
  void OnDeselectAll();

  QTreeWidget *List() const { return list_; }
  QPushButton *ApplyButton() const { return apply_; }
  const EnclosureThresholds &Values() const { return values_; }
  // The bar of threshold k (over warning, over failure, under warning,
  // under failure) and its value text.
  QScrollBar *Bar(int k) const { return bars_[size_t(k)]; }
  QLabel *ValueText(int k) const { return texts_[size_t(k)]; }

private:
  void OnClick();
  void Load(size_t enclosure);
  void Moved(int k, int position);
  void EnableEditing(bool on);
  std::vector<uint8_t> Selected() const;
  bool Brom() const;

  QTreeWidget *list_ = nullptr;
  QGroupBox *alarm_group_ = nullptr;
  QCheckBox *enable_alarm_ = nullptr;
  QPushButton *mute_ = nullptr, *select_all_ = nullptr, *deselect_all_ = nullptr, *apply_ = nullptr;
  std::array<QScrollBar *, 4> bars_{};
  std::array<QLabel *, 4> texts_{};
  EnclosureThresholds values_;
  bool thresholds_changed_ = false, alarm_changed_ = false;
  uint8_t mute_byte_ = 0;
  bool filled_ = false;
};

class EnclosureSettingsNullTab : public EnclosurePage {
public:
  explicit EnclosureSettingsNullTab(EnclosureSheet &sheet);
};

} // namespace san
