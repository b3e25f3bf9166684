// Whether a program shows its own pictures: its icon on its windows and a
// drawn picture on each toolbar button.
#pragma once

#include <QIcon>
#include <QSize>
#include <string>

#include "clients/common/shell/app_pictures.h"

class QWidget;

namespace clienttest {

// ExpectDrawn: icon paints something at size, enabled and disabled alike.
void ExpectDrawn(const QIcon &icon, QSize size, const std::string &what);

// ExpectProgramPictures: the program's own icon is the application's window
// icon (every window it opens takes it) and the frame's; each MDI child of
// the frame carries a drawn icon.
void ExpectProgramPictures(const QWidget &frame, common::ProgramPicture program);

} // namespace clienttest
