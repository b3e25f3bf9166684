/*
 * Looks up the cause and action texts for an event code and hands them, with the event's own data,
 * to the shared builder that fills the dialog.
 */
#include "clients/host/shell/more_information_dlg.h"

#include "clients/common/events/event_catalogue.h"
#include "protocol/event_codes.h"

namespace host {

// The request-sense code is answered before the lookup, so a catalogue entry for it would not be
// used here.
CauseAndAction EventCauseAndAction(int32_t code) {
  if (code == int32_t(proto::VXLEV_PHYSDEV_REQSENSE))
    return {"This is request sense from the device.\nSee error table for more details.",
            "Study request sense data and take action accordingly."};
  // The catalogue, which the user cannot edit; an unknown code has its end
  // entry's "Unknown".
  const common::CEventDefinition &entry = common::CatalogueEntry(code);
  return {entry.cause, entry.action};
}

CMoreInformationDlg::CMoreInformationDlg(const EventInfo &info, common::HelpFunction help, QWidget *parent)
    : QDialog(parent), info_(info) {
  const CauseAndAction texts = EventCauseAndAction(info.code);
  common::BuildEventInfoDialog(*this, "EventID:" + info.id_text + "  Severity:" + info.severity, info, texts.cause,
                               texts.action, std::move(help));
}

} // namespace host
