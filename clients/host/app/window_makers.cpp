#include "clients/host/app/window_makers.h"

#include "clients/host/card/card_view.h"
#include "clients/host/card/lun_view.h"
#include "clients/host/maintenance/patrol_read_dlg.h"

namespace host {

void InstallWindowMakers(CClientApp &app) {
  if (!app.m_ControllerViewFactory)
    app.m_ControllerViewFactory = [&app]() -> QWidget * { return CCardView::Create(app); };
  if (!app.m_WindowMakers.patrol_read)
    app.m_WindowMakers.patrol_read = [&app](QWidget *view) -> QWidget * { return OpenPatrolReadStatus(app, view); };
  if (!app.m_TargetIdViewFactory)
    app.m_TargetIdViewFactory = [&app](int highest_lun) -> QWidget * { return new CLunView(highest_lun, app); };
}

} // namespace host
