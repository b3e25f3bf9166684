// The list control of both clients' Log Information Viewer: the rows of an
// EventRowModel with their images in a report view (control 100). A header
// click sorts by that column; a double click on a row selects it and hands
// it to the client's "More Information" dialog.
#pragma once

#include <QIcon>
#include <QTreeWidget>
#include <array>
#include <cstddef>

#include "clients/common/events/event_rows.h"

namespace common {

// The images of the rows (17 x 17): 0 a red disc with a white cross
// (critical, serious), 1 a yellow disc with an exclamation mark (error,
// warning), 2 a dark blue disc with an "i" (information).
QIcon EventRowIcon(int image);

class EventListView : public QTreeWidget {
public:
  EventListView(size_t limit, QWidget *parent);

  EventRowModel &Model() { return model_; }
  // Puts the model's rows on screen and scrolls to the last.
  void Refresh();
  int LastDoubleClickedRow() const { return last_double_clicked_; }

protected:
  // Shows the row's "More Information" dialog (or nothing).
  virtual void OnOpenRow(const EventRow &row) = 0;

private:
  // The double click on row (as the hit test finds it): selects it and
  // opens it. A row past the end does nothing.
  void OpenRow(int row);

  EventRowModel model_;
  std::array<QIcon, 3> images_;
  int last_double_clicked_ = 0;
};

} // namespace common
