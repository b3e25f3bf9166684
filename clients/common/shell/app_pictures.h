// The project's own pictures of the two programs and of their toolbar
// commands. The programs' icons are drawn here once: the windows take them
// at run time and the icon writer (icon_files/) saves them as the PNGs that
// are installed with the programs beside their desktop entries.
#pragma once

#include <QIcon>
#include <QImage>
#include <cstdint>

namespace common {

enum class ProgramPicture { kSan, kHost };

// ApplicationPicture: the program's icon drawn at size x size pixels
// (a disk cage on the program's colour; a fibre link under rukcl's, a card
// edge under kiv2cl's).
QImage ApplicationPicture(ProgramPicture program, int size);

// ApplicationIcon: the program's icon at the sizes desktops ask for.
QIcon ApplicationIcon(ProgramPicture program);

// The icon sizes the program's icon is installed at (pixels).
inline constexpr int kInstalledIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// ThemeIconName: the name the freedesktop icon themes give a
// command that is a standard action (open, save, print, exit, help,
// refresh), nullptr for any other command.
const char *ThemeIconName(uint32_t command_id);

// ToolbarPicture: the project's own 21 x 19 picture of a toolbar command;
// a command without a picture of its own gets a plain plate, never nothing.
QImage ToolbarPicture(uint32_t command_id);

// ToolbarIcon: the desktop theme's icon of a standard action, with the
// project's picture where the theme has none; the project's picture for
// every other command.
QIcon ToolbarIcon(uint32_t command_id);

} // namespace common
