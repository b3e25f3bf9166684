// The images of rukcl's shell by resource id: the splash bitmaps (750, 748,
// 754), the toolbar strip (bitmap 3: one 21 x 19 image per button) and the
// window icons (3 the application, 621 Global Status, 622 the controller
// views). They are the project's own, painted.
#pragma once

#include <QIcon>
#include <QImage>
#include <cstdint>

namespace san {

// SanBitmap: the bitmap of id; a null image for an id the client lacks.
QImage SanBitmap(int bitmap_id);
// The toolbar strip's image of command id (bitmap 3), null for none.
QImage ToolbarImage(uint32_t command_id);
// SanIcon: the icon of id; a null icon for an id the client lacks.
QIcon SanIcon(int icon_id);

} // namespace san
