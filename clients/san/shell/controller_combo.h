// The main frame's controller selector (CControllerCombo): an owner-drawn
// list of the controllers of the server it belongs to (the current
// server), each item a plate with "C-<number>", the controller's state box
// and its model name. Its items carry only their entry's index.
#pragma once

#include <QRect>
#include <array>
#include <cstdint>

#include "clients/common/shell/controller_plate.h"
#include "clients/san/link/server_status.h"

class QPainter;

namespace san {

class CControllerCombo : public common::OwnerDrawnCombo {
public:
  explicit CControllerCombo(QWidget *parent = nullptr);

  // AddItem: an item with empty text for entries[index], its data the index.
  void AddItem(int index);
  // Clear: no items, no entries, no selection.
  void Clear();
  // SetEntries: the first count entries of a display list, one item each.
  void SetEntries(const std::array<ControllerEntry, kMaxControllerEntries> &list, int count);

  std::array<ControllerEntry, kMaxControllerEntries> entries{};
  int entryCount = 0;

  // DrawItem: one entry into rect (white ground; the pair picture with
  // "C-<n>" and the state box; the name), with the selection and focus
  // frames. Nothing but the ground while the current server lists no
  // controller.
  void DrawItem(QPainter &painter, const QRect &rect, int index, bool selected, bool focused) const override;
  QString ItemName(int index) const override;
};

} // namespace san
