/*
 * Keeps the controller list in two places: the entries array with its count, and Qt items that
 * hold just an index into it. SetEntries writes both, while ItemName and DrawItem look the index
 * up when a row is painted. Painting also consults the current server's record, so a row depends
 * on application state outside the combo.
 */
#include "clients/san/shell/controller_combo.h"

#include <QPainter>
#include <cstring>

#include "clients/san/shell/client_app.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/shell/shell_images.h"

namespace san {
namespace {

// True when the current server's record lists controllers.
bool CurrentServerListsControllers() {
  const CClientApp *app = AppIfAny();
  const CGlobalStatus *view = app ? app->m_pGlobalStatus.data() : nullptr;
  const CServerStatus *s = view ? view->Server(app->m_nServer) : nullptr;
  return s && s->displayCount != 0;
}

} // namespace

CControllerCombo::CControllerCombo(QWidget *parent) : common::OwnerDrawnCombo(parent) {}

void CControllerCombo::AddItem(int index) {
  if (index < 0 || index >= kMaxControllerEntries) return;
  addItem(QString(), index);
}

void CControllerCombo::Clear() {
  clear();
  entries.fill(ControllerEntry{});
  entryCount = 0;
  setCurrentIndex(-1);
}

void CControllerCombo::SetEntries(const std::array<ControllerEntry, kMaxControllerEntries> &list, int count) {
  // A count above kMaxControllerEntries is cut to it and a negative one becomes 0. Items are
  // appended, so Clear must run first or old rows stay in front.
  entryCount = std::clamp(count, 0, kMaxControllerEntries);
  for (int i = 0; i < entryCount; ++i) {
    entries[size_t(i)] = list[size_t(i)];
    AddItem(i);
  }
}

QString CControllerCombo::ItemName(int index) const {
  if (index < 0 || index >= entryCount) return {};
  const ControllerEntry &e = entries[size_t(index)];
  // A name that fills its whole field has no terminating zero, so strnlen stops at the field's
  // size.
  return QString::fromLatin1(e.name, int(strnlen(e.name, sizeof e.name)));
}

void CControllerCombo::DrawItem(QPainter &p, const QRect &rect, int index, bool selected, bool focused) const {
  // With no entries even the background is left unpainted.
  if (entryCount == 0) return;
  if (CurrentServerListsControllers() && index >= 0 && index < entryCount) {
    const ControllerEntry &e = entries[size_t(index)];
    const int picture = e.pairRole == kPairFirst    ? common::kPictureFirst
                        : e.pairRole == kPairSecond ? common::kPictureSecond
                                                    : common::kPictureSingle;
    common::DrawControllerEntry(
        p, {SanBitmap(picture), e.number, int(e.kind), ItemName(index), Qt::AlignRight | Qt::AlignVCenter}, rect);
  } else {
    p.fillRect(rect, Qt::white);
  }
  common::DrawItemFrame(p, rect, selected || focused);
}

} // namespace san
