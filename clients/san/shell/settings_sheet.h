// rukcl's "Settings" sheet: the Event Logging page (the log file of the
// Log Information Viewer) and the Launch Application page (four programs
// run for events of chosen severities). The pages hold copies of the
// settings; the caller takes them after OK.
#pragma once

#include <QDialog>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "clients/platform/help.h"
#include "clients/platform/interaction.h"
#include "clients/san/events/alert_settings.h"
#include "clients/san/files/event_log_file.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace san {

constexpr int kLaunchEntries = 4;
constexpr int kSeverities = 5;

// The severity mask of five flags (bit k = severity k), and back.
int SeverityMask(const std::array<bool, kSeverities> &flags);
std::array<bool, kSeverities> SeverityFlags(int mask);

// What the pages need of the application.
struct SettingsSheetContext {
  std::function<int(const plat::HelpRequest &)> help;         // DoWinHelp
  std::function<void(const std::string &command_line)> run;   // runs a command as the alerts do
  plat::Interaction *interaction = nullptr;                   // the Browse buttons' file choices
};

// The values the sheet edits.
struct SettingsSheetValues {
  EventLogSettings log;
  std::array<LaunchAlert, kLaunchEntries> launch;
  bool operator==(const SettingsSheetValues &) const = default;
};

// A page of the sheet: F1 and the context menu answer with its (control,
// topic) pairs, ending in control 0 (common::ContextHelp).
class HelpPage : public QWidget {
public:
  HelpPage(const uint32_t *help_pairs, const SettingsSheetContext &context);

protected:
  const SettingsSheetContext &context_;
};

class CEventLogPage : public HelpPage {
public:
  CEventLogPage(const EventLogSettings &settings, const SettingsSheetContext &context);
  // The page's members after the dialog's values were taken.
  EventLogSettings Values();

private:
  void EnableControls(bool on);
  void Browse();
  QCheckBox *enable_;
  QRadioButton *append_, *replace_;
  QLineEdit *file_name_;
  QPushButton *browse_;
};

class CLaunchAppPage : public HelpPage {
public:
  CLaunchAppPage(const std::array<LaunchAlert, kLaunchEntries> &entries, const SettingsSheetContext &context);
  std::array<LaunchAlert, kLaunchEntries> Values();

  // Test: runs the command line of every checked entry with the sample
  // fields ("event Id", "severity level", ...), severities not consulted.
  void Test();

private:
  struct Row {
    QCheckBox *enable;
    QLineEdit *command;
    QPushButton *browse;
    std::array<QCheckBox *, kSeverities> severities;
  };
  void EnableRow(int n, bool on);
  void SeverityClicked(int n);
  void Browse(int n);
  std::array<Row, kLaunchEntries> rows_;
};

class CSettingsSheet : public QDialog {
public:
  CSettingsSheet(const SettingsSheetValues &values, SettingsSheetContext context, QWidget *parent = nullptr);

  CEventLogPage *EventLogPage() const { return log_page_; }
  CLaunchAppPage *LaunchAppPage() const { return launch_page_; }
  // The pages' values (read after OK).
  SettingsSheetValues Values() const;

private:
  SettingsSheetContext context_;
  QTabWidget *tabs_;
  CEventLogPage *log_page_;
  CLaunchAppPage *launch_page_;
};

} // namespace san
