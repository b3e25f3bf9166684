// CSplashWnd: the edition's bitmap as the clients' splash window
// (clients/common/shell/splash_window.h).
#pragma once

#include <QWidget>

#include "clients/common/shell/splash_window.h"

namespace san {

// The bitmap of an edition's splash: 750 for editions 0 and 2, 748 for 1,
// 754 for 3; none (0) for any other.
int SplashBitmapId(int edition);

using common::SplashFilter;
using common::SplashPlacement;

class CSplashWnd {
public:
  // ShowSplash: nothing unless enabled, nor while a splash exists, nor for
  // an edition without a bitmap; see common::SplashWindow::Show.
  static void ShowSplash(QWidget *frame, int edition, bool enabled, int saved_show_state);
  static common::SplashWindow *Current() { return common::SplashWindow::Current(); }
  static void HideSplash() { common::SplashWindow::Hide(); }
};

} // namespace san
