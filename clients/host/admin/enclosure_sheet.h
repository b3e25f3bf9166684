// "Enclosure Information" (the modal sheet the controller view's
// Enclosure button and the Enclosure Information command open): the
// Information (733) and Details (734) tabs over the current controller's
// EnclosureReport, and "Locate..." flashing the selected enclosure's
// locate indicator while its box is open.
#pragma once

#include <QDialog>
#include <QTimer>
#include <initializer_list>

#include "clients/host/admin/enclosure_report.h"

class QTabWidget;
class QTreeWidget;

namespace host {

CClientApp &TheApp();

// A tab's list, built the first time the tab becomes active; it remembers
// the enclosure number of its selected row.
class EnclosureTab : public QWidget {
public:
  EnclosureTab(const EnclosureReport &report, int list_id, QWidget *parent = nullptr);
  // Fills the list once.
  void Build();
  bool Built() const { return built_; }
  int SelectedEnclosure() const { return selected_; }
  QTreeWidget *List() const { return list_; }

protected:
  virtual std::vector<EnclosureRow> Rows() const = 0;
  virtual void SetColumns() = 0;
  // The columns' widths in pixels (after their titles are set).
  void SetWidths(std::initializer_list<int> widths);
  const EnclosureReport &report_;
  QTreeWidget *list_;

private:
  bool built_ = false;
  int selected_ = 0;
};

class EnclosureInfoTab : public EnclosureTab {
public:
  explicit EnclosureInfoTab(const EnclosureReport &report, QWidget *parent = nullptr);

protected:
  std::vector<EnclosureRow> Rows() const override { return InformationRows(report_); }
  void SetColumns() override;
};

class EnclosureDetailsTab : public EnclosureTab {
public:
  explicit EnclosureDetailsTab(const EnclosureReport &report, QWidget *parent = nullptr);

protected:
  std::vector<EnclosureRow> Rows() const override { return DetailsRows(report_); }
  void SetColumns() override;
};

class EnclosureSheet : public QDialog {
public:
  // The report is read here; first_page: the tab shown first (0 or 1).
  EnclosureSheet(const QString &title, QWidget *parent, int first_page = 0, CClientApp &app = TheApp());

  const EnclosureReport &Report() const { return report_; }
  EnclosureInfoTab *InfoTab() const { return info_; }
  EnclosureDetailsTab *DetailsTab() const { return details_; }
  QTabWidget *Tabs() const { return tabs_; }
  bool LocateRunning() const { return timer_.isActive(); }
  // "Locate...": the active tab's enclosure (0 when none).
  void OnLocate();

private:
  bool LocateOnce();

  CClientApp &app_;
  EnclosureReport report_;
  QTabWidget *tabs_;
  EnclosureInfoTab *info_;
  EnclosureDetailsTab *details_;
  QTimer timer_;
  int locating_ = 0;
};

// The makers: the modal sheet, and the report's summary for the view's button.
void RunEnclosureSheet(CClientApp &app, QWidget *parent);

} // namespace host
