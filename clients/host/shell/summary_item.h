// DrawServerSummaryItem: one summary item of a server in the Global Status
// view: the plate with "QRCs (<count>)" for array controllers or
// "HBAs (<count>)" for host adapters, and the state box of its status.
#pragma once

class QPainter;

namespace host {

struct ServerSummaryItem {
  int kind = 0;   // 0 array controllers, 1 host adapters
  int count = 0;
  int status = 0; // the state box's state
};

void DrawServerSummaryItem(const ServerSummaryItem &item, QPainter &painter, int x, int y);

} // namespace host
