#include "clients/san/shell/event_info_dlg.h"

#include "clients/common/events/event_catalogue.h"

namespace san {

CEventInfoDlg::CEventInfoDlg(const EventInfo &info, common::HelpFunction help, QWidget *parent)
    : QDialog(parent), info_(info) {
  // The cause and action come from the catalogue, which the user cannot edit.
  const common::CEventDefinition &entry = common::CatalogueEntry(info.code);
  common::BuildEventInfoDialog(*this, "Event ID:" + info.id_text + "  Severity:" + info.severity, info, entry.cause,
                               entry.action, std::move(help));
}

} // namespace san
