// kiv2cl's bitmaps by resource id, and the drawing helpers that copy them
// and numbers into a view's painter. The images are the project's own,
// painted at the sizes the windows lay out around; Qt paints in true
// colour, so no palette is built or realised.
#pragma once

#include <QImage>

class QPainter;

namespace host {

// The Global Status view's tile header (155 x 20) and server picture (52 x 91).
inline constexpr int kTileHeaderBitmap = 221;
inline constexpr int kServerPictureBitmap = 208;
// The splash picture (500 x 250).
inline constexpr int kSplashBitmap = 313;

// HostBitmap: the image of bitmap resource id; a null image for an id the
// client does not have.
QImage HostBitmap(int bitmap_id);

// DrawDibWithPalette: draws the bitmap at (0, 0) in its own size. Answers
// 0 (also for an unknown id, which draws nothing).
int DrawDibWithPalette(QPainter &painter, int bitmap_id);

// DrawBitmapResource: copies width x height pixels from the bitmap's origin
// to (x, y); pixels beyond the bitmap are left as they are. Answers 1, or
// 0 (nothing drawn) for an unknown id.
int DrawBitmapResource(QPainter &painter, int bitmap_id, int x, int y, int width, int height);

// DrawNumber: "%u" with its top-left corner at (x, y), in the painter's
// font and pen.
void DrawNumber(QPainter &painter, int x, int y, unsigned value);

} // namespace host
