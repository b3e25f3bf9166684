#include "clients/common/files/window_record.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "clients/platform/profile.h"

namespace common {
namespace {

// Numbers were written unsigned; reading them back as 32-bit values makes
// a stored negative position negative again.
bool ReadNumber(const std::string &file, const std::string &section, const char *key, int *out) {
  auto text = plat::GetProfileValue(file, section, key);
  if (!text) return false;
  *out = int(int32_t(uint32_t(std::strtoull(text->c_str(), nullptr, 10))));
  return true;
}

} // namespace

void SetDefaultFrameRecord(WindowRecord &record) {
  record = WindowRecord{"default_frame", 20, 20, 600, 420, 0};
}

void ClampFramePlacement(WindowRecord &record) {
  record.left = std::clamp(record.left, -kMaxScreenCoordinate, kMaxScreenCoordinate);
  record.top = std::clamp(record.top, -kMaxScreenCoordinate, kMaxScreenCoordinate);
  record.width = std::clamp(record.width, 0, kMaxScreenCoordinate);
  record.height = std::clamp(record.height, 0, kMaxScreenCoordinate);
}

int WriteWindowRecord(const std::string &file, const WindowRecord &record) {
  if (file.empty()) return 0;
  auto number = [](int v) { return std::to_string(uint32_t(v)); };
  plat::WriteProfileString(file, record.name, "name", record.name);
  plat::WriteProfileString(file, record.name, "wherex", number(record.left));
  plat::WriteProfileString(file, record.name, "wherey", number(record.top));
  plat::WriteProfileString(file, record.name, "sizex", number(record.width));
  plat::WriteProfileString(file, record.name, "sizey", number(record.height));
  plat::WriteProfileString(file, record.name, "show", number(record.show));
  return 1;
}

int ReadWindowRecord(const std::string &file, WindowRecord &record) {
  if (file.empty()) return 0;
  int v = 0;
  if (ReadNumber(file, record.name, "wherex", &v) && v >= 0) record.left = v > 600 ? 0 : v;
  if (ReadNumber(file, record.name, "wherey", &v) && v >= 0) record.top = v > 300 ? 0 : v;
  if (ReadNumber(file, record.name, "sizex", &v) && v > 0) record.width = v;
  if (ReadNumber(file, record.name, "sizey", &v) && v > 0) record.height = v;
  if (ReadNumber(file, record.name, "show", &v)) record.show = v;
  return 1;
}

QRect FitOnScreens(const QRect &want, std::span<const QRect> areas) {
  if (areas.empty()) return want;
  const QRect *area = &areas.front();
  int64_t best = 0;
  for (const QRect &a : areas) {
    const QRect common = a.intersected(want);
    const int64_t overlap = common.isEmpty() ? 0 : int64_t(common.width()) * common.height();
    if (overlap > best) {
      best = overlap;
      area = &a;
    }
  }
  const int width = std::max(0, std::min(want.width(), area->width()));
  const int height = std::max(0, std::min(want.height(), area->height()));
  const int left = std::clamp(want.left(), area->left(), area->left() + std::max(0, area->width() - width));
  const int top = std::clamp(want.top(), area->top(), area->top() + std::max(0, area->height() - height));
  return QRect(left, top, width, height);
}

std::optional<int> RestorePlacement(QWidget &frame, WindowRecord &record) {
  record.name = "not_used";
  std::vector<QRect> areas;
  for (const QScreen *screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
  // A saved size below the frame's minimum (nothing, or next to nothing)
  // grows to it here, so the fit sees the size the frame will show at.
  if (QLayout *layout = frame.layout()) layout->activate();
  const QSize least = frame.minimumSizeHint().expandedTo(frame.minimumSize());
  const QRect want(record.left, record.top, std::max(record.width, least.width()),
                   std::max(record.height, least.height()));
  frame.setGeometry(FitOnScreens(want, areas));
  if (record.show >= 0 && record.show <= 2) return record.show;
  return std::nullopt;
}

void SavePlacement(const QWidget &frame, WindowRecord &record) {
  const bool minimised = frame.isMinimized();
  const bool maximised = frame.isMaximized();
  record.show = minimised ? 1 : maximised ? 2 : 0;
  const QRect normal = (minimised || maximised) ? frame.normalGeometry() : frame.geometry();
  record.left = normal.left();
  record.top = normal.top();
  record.width = normal.width();
  record.height = normal.height();
}

void ShowWithState(QWidget &frame, int show_state) {
  switch (show_state) {
  case 1: frame.showMinimized(); break;
  case 2: frame.showMaximized(); break;
  default: frame.show(); break;
  }
}

} // namespace common
