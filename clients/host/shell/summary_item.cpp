/*
 * Draws one server summary item by handing its count, status and caption to the shared plate
 * painter with the host's two bitmaps.
 */
#include "clients/host/shell/summary_item.h"

#include "clients/common/shell/controller_plate.h"
#include "clients/host/shell/bitmaps.h"

namespace host {

namespace {
constexpr int kPlateBitmap = 274, kTabBitmap = 275;
} // namespace

void DrawServerSummaryItem(const ServerSummaryItem &item, QPainter &painter, int x, int y) {
  // Kind 0 is captioned QRCs; every other kind gets HBAs.
  common::DrawSummaryPlate(painter, QPoint(x, y), HostBitmap(kTabBitmap), HostBitmap(kPlateBitmap),
                           item.kind == 0 ? "QRCs " : "HBAs ", item.count, item.status);
}

} // namespace host
