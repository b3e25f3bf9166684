// The images of rukcl's shell by resource id: the splash bitmaps (750, 748,
// 754), the window icons (3 the application, 621 Global Status, 622 the controller
// views) and the Global Status view's and controller combo's bitmaps
// (view_images.cpp). They are the project's own, painted; the toolbar's
// pictures are both clients' (clients/common/shell/app_pictures.h).
#pragma once

#include <QIcon>
#include <QImage>
#include <cstdint>

namespace san {

// SanBitmap: the bitmap of id (743-745: the host states' 10 x 10 marks); a null image for an id the client lacks.
QImage SanBitmap(int bitmap_id);
// The view bitmaps: 221 name bar (155 x 20), 208 server (52 x 91), 274
// class plate (85 x 25), 275 plate tab (8 x 5), 603/721/720 the combo's
// controller plates (51 x 16: single, first and second of a pair), 746
// and 677 drive marks (16 x 16: present, offline).
QImage ViewBitmap(int bitmap_id);
// SanIcon: the icon of id; a null icon for an id the client lacks.
QIcon SanIcon(int icon_id);

} // namespace san
