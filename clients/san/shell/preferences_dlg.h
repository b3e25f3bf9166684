// The Preferences dialog (resource 763): the wizard's configuration
// preferences, the default hot spare, the SAN mapping's search scope, the
// two ports and the log viewer's size. OK checks the ranges, asks before a
// port changes, takes the values and stores them in the settings file at
// once.
#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>

class QCheckBox;
class QLineEdit;

namespace san {

class CClientApp;

struct PreferenceValues {
  uint32_t defaultHotSpare = 0;
  uint32_t mixedDriveSizes = 0;
  uint32_t searchAllGroups = 0;
  uint32_t autoConfigurator = 1;
  uint32_t spanLogicalDrives = 0;
  unsigned dataPort = 157;
  unsigned eventPort = 159;
  int logViewSize = 100;
  bool operator==(const PreferenceValues &) const = default;

  // The application's values, and taking new ones (the data port reaches
  // the link's next connection, the view size the log viewer's next rows).
  static PreferenceValues Of(const CClientApp &app);
  void ApplyTo(CClientApp &app) const;
};

// The number edits' ranges. A port of 0 would break every connection.
inline constexpr int kMinPort = 1;
inline constexpr int kMaxPort = 65535;
inline constexpr int kMinLogViewSize = 10;
inline constexpr int kMaxLogViewSize = 1000;

// The texts of the dialog's boxes.
inline constexpr const char *kRangeText = "Please enter an integer between %d and %d.";
inline constexpr const char *kPortWarning = "Changing one of the port settings can adversely affect communication "
                                            "between the client and the server.\nWould you like to continue?";
inline constexpr const char *kSaveFailed = "Current setting can't be saved to Profile for error #%d (%s)";

class CPreferencesDlg : public QDialog {
public:
  explicit CPreferencesDlg(QWidget *parent);
  // The values the controls show; none (after the range box, with the
  // control focused) when a number is out of its range.
  std::optional<PreferenceValues> Read();
  void Show(const PreferenceValues &values);
  void accept() override;

private:
  std::optional<unsigned> Number(QLineEdit *edit, int low, int high);

  QCheckBox *span_, *mixed_, *auto_config_, *hot_spare_, *search_all_;
  QLineEdit *data_port_, *event_port_, *log_view_size_;
};

} // namespace san
