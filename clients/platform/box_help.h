// F1 in a box or popup of the program's own asks the window it stands over
// for help, as F1 in that window does (plat::BoxHelpEventType).
#pragma once

class QWidget;

namespace plat {

// F1 in box asks owner, then owner's parents, then the top-level main
// windows, until one accepts the BoxHelpEventType event; the box stays
// open. Needs a QApplication.
void PassBoxHelpToOwner(QWidget &box, QWidget *owner);

} // namespace plat
