// The Settings page's file buttons: "&Save Settings..." and "&Open
// Settings..." (the ".ksf" file of settings_file.h), "Capture &Data..."
// (a named history: the buffer saved now or a capture started) and
// "Display Data..." (the data source: the server or a saved history).
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "clients/host/shell/client_app.h"
#include "clients/host/shell/configuration_commands.h"
#include "clients/host/statistics/data_dialogs.h"
#include "clients/host/statistics/history_sources.h"
#include "clients/host/statistics/settings_page.h"
#include "clients/platform/file_names.h"

namespace host {

using namespace timeline_flags;

namespace {

plat::FileChoice SettingsChoice(bool save, const std::string &initial) {
  plat::FileChoice choice;
  choice.save = save;
  choice.filter = kSettingsFilter;
  choice.initial_path = initial;
  return choice;
}

} // namespace

void CSSettings::OnSaveSettings() {
  const std::optional<std::string> path = app_.m_Interaction->ChooseFile(SettingsChoice(true, settings_file_));
  if (!path) return;
  settings_file_ = plat::WithDefaultExtension(*path, kSettingsExtension);
  const std::optional<int> seconds = ReadPeriod(int(kFileMaxPeriod));
  if (!seconds) return;
  period_ = *seconds;
  switch (SaveStatisticsSettings(settings_file_, uint32_t(period_), Items())) {
  case SettingsFileResult::kDone:
    break;
  case SettingsFileResult::kCannotOpen:
    app_.ShowBox(kSettingsOpenFailedText, plat::BoxIcon::Error);
    break;
  default:
    app_.ShowBox(kCouldNotWrite, plat::BoxIcon::Error);
    break;
  }
}

void CSSettings::OnOpenSettings() {
  const std::optional<std::string> path = app_.m_Interaction->ChooseFile(SettingsChoice(false, settings_file_));
  if (!path) return;
  settings_file_ = *path;
  StatisticsSettings loaded;
  switch (OpenStatisticsSettings(settings_file_, loaded)) {
  case SettingsFileResult::kDone:
    break;
  case SettingsFileResult::kCannotOpen:
    app_.ShowBox(kSettingsNeverSavedText, plat::BoxIcon::Error);
    return;
  default: // checked whole: the list stays as it was
    app_.ShowBox(kNotSettingsText, plat::BoxIcon::Error);
    return;
  }
  ShowPeriod(int(loaded.periodSeconds));
  Items() = std::move(loaded.items);
  sheet_.Model().timeline.flags |= kItemsChanged;
  selected_row_ = -1;
  RefreshItemRows();
  SetDescription("");
  UpdateListEnabling();
}

void CSSettings::OnCaptureData() {
  StatisticsModel &m = sheet_.Model();
  if (capture_state_) { // "Stop Capture"
    capture_type_ = capture_state_ = 0;
    CloseHistory();
    m.historyName = m.tempHistoryPath;
    SetCaptureText();
    return;
  }
  CCaptureDataDlg dialog(app_, capture_file_, capture_type_, m.timeline.flags & kTracing, this);
  if (app_.m_Interaction->RunDialog(dialog) != QDialog::Accepted) return;
  capture_file_ = CaptureFileName(dialog.FileName());
  capture_type_ = capture_state_ = dialog.CaptureType();
  AddDataSource(sources_, capture_file_);
  if (capture_type_ == 1) {
    CloseHistory();
    m.historyName = capture_file_;
  } else {
    // The buffer: every page received, the partial newest one too, moved
    // whole onto the target; the next sampling starts a new temporary file.
    sheet_.StopSampling();
    m.FlushHistoryTail();
    m.history.Close();
    m.timeline.flags &= ~kHistoryOpen;
    if (MoveHistoryFile(m.tempHistoryPath, capture_file_) != 0) app_.ShowBox(kCouldNotWrite, plat::BoxIcon::Error);
    m.historyName = m.tempHistoryPath;
  }
  SetCaptureText();
}

void CSSettings::OnDisplayData() {
  StatisticsModel &m = sheet_.Model();
  CDisplayDataDlg dialog(app_, sources_, source_index_, this);
  if (app_.m_Interaction->RunDialog(dialog) != QDialog::Accepted) return;
  sources_ = dialog.Sources();
  CloseHistory();
  source_index_ = dialog.Selected();
  const bool live = source_index_ == 0;
  StatTimeline &t = m.timeline;
  t.flags = live ? t.flags | kLiveSource : t.flags & ~kLiveSource;
  t.live = live ? 1 : 0;
  m.historyName = live ? m.tempHistoryPath : sources_[size_t(source_index_)];
  sheet_.ShowBarGraphPage(live);
  // A saved history is only read: never created or cut.
  if (OpenHistory() != 0) {
    t.flags &= ~kHistoryOpen;
    app_.ShowBox(kNoPerformanceDataText, plat::BoxIcon::Error);
    return;
  }
  if (live) {
    BuildControllerListLive();
    t.flags &= ~kSynchronised;
  } else {
    BuildControllerListFromFile();
  }
  t.flags = (t.flags & ~(kAccumulating | kIntervalSeen)) | kHistoryOpen;
  capture_type_ = 1;
  capture_state_ = 0;
  SetCaptureText();
  capture_->setEnabled(live);
  SetWindowTitle();
  UpdateListEnabling();
}

} // namespace host
