// kiv-write-icons <folder>: writes both programs' icons as PNG files into
// <folder>/hicolor/<n>x<n>/apps/ (rukcl.png, kiv2cl.png), one per installed
// size, for `cmake --install` and the launchers' desktop entries. Answers
// 0, or 1 when a file could not be written.
#include <QDir>
#include <QString>
#include <cstdio>

#include "clients/common/shell/app_pictures.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 1;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const struct {
    common::ProgramPicture program;
    const char *name;
  } programs[] = {{common::ProgramPicture::kSan, "rukcl"}, {common::ProgramPicture::kHost, "kiv2cl"}};
  for (int size : common::kInstalledIconSizes) {
    const QString apps = QString("%1/hicolor/%2x%2/apps").arg(folder).arg(size);
    if (!QDir().mkpath(apps)) return 1;
    for (const auto &p : programs) {
      const QString file = QString("%1/%2.png").arg(apps, p.name);
      if (!common::ApplicationPicture(p.program, size).save(file, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
        return 1;
      }
    }
  }
  return 0;
}
