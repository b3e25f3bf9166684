// The "More Information" dialog of the Log Information Viewer (dialog
// 698): an event's source, device address and description, with the
// cause and required action of its entry in the built-in catalogue.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QLabel;
class QPlainTextEdit;

namespace san {

struct EventInfo {
  int32_t code = -1;
  std::string id_text, severity, source, device_address, description;
};

class CEventInfoDlg : public QDialog {
public:
  explicit CEventInfoDlg(const EventInfo &info, QWidget *parent = nullptr);

  const EventInfo &Info() const { return info_; }

private:
  EventInfo info_;
};

} // namespace san
