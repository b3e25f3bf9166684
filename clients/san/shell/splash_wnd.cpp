/*
 * Maps an edition number to its splash bitmap and passes that to the common splash window; id 0
 * means nothing is shown.
 */
#include "clients/san/shell/splash_wnd.h"

#include "clients/san/shell/shell_images.h"

namespace san {

int SplashBitmapId(int edition) {
  switch (edition) {
  case 0:
  case 2: return 750;
  case 1: return 748;
  case 3: return 754;
  }
  return 0;
}

void CSplashWnd::ShowSplash(QWidget *frame, int edition, bool enabled, int saved_show_state) {
  const int id = SplashBitmapId(edition);
  if (!enabled || id == 0) return;
  common::SplashWindow::Show(frame, SanBitmap(id), saved_show_state);
}

} // namespace san
