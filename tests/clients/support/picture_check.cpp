/*
 * Checks icons by their pixels: either enough of them are painted, or they equal the program's own
 * picture. Failures go to the running GoogleTest test.
 */
#include "tests/clients/support/picture_check.h"

#include <QApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

namespace clienttest {
namespace {

int Drawn(const QImage &image) {
  int drawn = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) drawn += qAlpha(image.pixel(x, y)) != 0;
  return drawn;
}

QImage At32(const QIcon &icon) {
  // QImage's comparison also looks at the format, so icons are brought to one format first.
  return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

void ExpectDrawn(const QIcon &icon, QSize size, const std::string &what) {
  ASSERT_FALSE(icon.isNull()) << what;
  for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
    const QImage image = icon.pixmap(size, mode).toImage();
    // At 16 by 16 the bound is 256 / 5 = 51, so 52 painted pixels pass. An empty image fails, as 0
    // is not above 0.
    EXPECT_GT(Drawn(image), image.width() * image.height() / 5) << what << " mode " << int(mode);
  }
}

void ExpectProgramPictures(const QWidget &frame, common::ProgramPicture program) {
  const QImage own = common::ApplicationPicture(program, 32);
  EXPECT_EQ(At32(QApplication::windowIcon()), own) << "the application's window icon";
  EXPECT_EQ(At32(frame.windowIcon()), own) << "the frame's icon";
  const QList<QMdiSubWindow *> children = frame.findChildren<QMdiSubWindow *>();
  // Without this an empty list would pass, as the loop would check nothing.
  EXPECT_FALSE(children.isEmpty());
  for (const QMdiSubWindow *child : children)
    ExpectDrawn(child->windowIcon(), QSize(16, 16), child->windowTitle().toStdString());
}

} // namespace clienttest
