/*
 * Keeps a combo box's controller list in its own array and paints from it: rows are added to Qt
 * without text, so drawing and naming look each entry up by its row index.
 */
#include "clients/host/shell/controller_combo_box.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

#include "clients/host/shell/bitmaps.h"

namespace host {

CControllerComboBox::CControllerComboBox(QWidget *parent) : common::OwnerDrawnCombo(parent) {}

void CControllerComboBox::SetEntries(const std::vector<ControllerListEntry> &list) {
  clear();
  // Entries past kControllerComboEntries are dropped; entryCount then bounds every later lookup.
  entryCount = std::min(list.size(), kControllerComboEntries);
  for (size_t i = 0; i < entryCount; ++i) {
    entries[i] = list[i];
    AddEntry(int(i));
  }
  // Qt makes the first row added to an empty combo current; -1 leaves nothing chosen.
  setCurrentIndex(-1);
}

void CControllerComboBox::AddEntry(int index) { addItem(QString(), index); }

const ControllerListEntry *CControllerComboBox::Entry(int position) const {
  if (position < 0 || size_t(position) >= entryCount) return nullptr;
  return &entries[size_t(position)];
}

QString EntryName(const ControllerListEntry &e) {
  // A model that fills its whole array has no terminator, so the length stops at the array's size.
  return QString::fromLatin1(e.model.data(), int(strnlen(e.model.data(), e.model.size())));
}

void DrawControllerEntry(QPainter &painter, const ControllerListEntry &e, const QRect &item) {
  common::DrawControllerEntry(
      painter, {HostBitmap(common::ControllerPictureId(e.partner_flags)), e.controller, int(e.kind), EntryName(e)},
      item);
}

QString CControllerComboBox::ItemName(int index) const {
  return index >= 0 && size_t(index) < entryCount ? EntryName(entries[size_t(index)]) : QString();
}

void CControllerComboBox::DrawItem(QPainter &p, const QRect &rect, int index, bool selected, bool focused) const {
  // An empty list draws nothing, while index -1 over a filled list still gets its frame.
  if (entryCount == 0) return;
  if (index >= 0 && size_t(index) < entryCount) DrawControllerEntry(p, entries[size_t(index)], rect);
  common::DrawItemFrame(p, rect, selected || focused);
}

} // namespace host
