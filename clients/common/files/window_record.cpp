#include "clients/common/files/window_record.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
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

std::vector<QRect> ScreenAreas() {
  std::vector<QRect> areas;
  for (const QScreen *screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
  return areas;
}

// Watches the frame for the moments it is fitted: its first exposure in
// the normal state, when a window manager has framed it (a manager maps a
// window only once it has framed it), and every change of its size
// afterwards (views added to it ask for more room than it had). A frame
// the user only moves is left where the user puts it.
class FrameFitter : public QObject {
public:
  static constexpr const char *kName = "kivFrameFitter";
  explicit FrameFitter(QWidget &frame) : QObject(&frame), frame_(&frame) {
    setObjectName(kName);
    frame.installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == frame_ && event->type() == QEvent::Show) {
      QWindow *window = frame_->windowHandle();
      if (window && window != window_) {
        if (window_) window_->removeEventFilter(this);
        window_ = window;
        window->installEventFilter(this);
      }
    } else if (watched == window_ && event->type() == QEvent::Expose && !shown_ && window_->isExposed() &&
               Normal()) {
      shown_ = true;
      FitSoon();
    } else if (watched == frame_ && event->type() == QEvent::Resize && shown_ && Normal()) {
      FitSoon();
    }
    return false;
  }

private:
  bool Normal() const {
    return !(frame_->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
  }
  // Once the event is handled: a frame moved while its change of size is
  // under way would be put back by the rest of that change.
  void FitSoon() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          pending_ = false;
          if (frame_ && window_ && Normal()) Fit();
        },
        Qt::QueuedConnection);
  }
  void Fit() {
    // The manager's margins, asked of the window now, around the rectangle
    // the frame has asked for (the window system may not have shown a
    // change of size yet).
    const QMargins margins = window_->frameMargins();
    const QRect outer = frame_->geometry().marginsAdded(margins);
    const QRect fitted = FitOnScreens(outer, ScreenAreas());
    if (fitted != outer) frame_->setGeometry(fitted.marginsRemoved(margins));
  }

  QPointer<QWidget> frame_;
  QPointer<QWindow> window_;
  bool shown_ = false;
  bool pending_ = false;
};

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
  const std::vector<QRect> areas = ScreenAreas();
  // A saved size below the frame's minimum (nothing, or next to nothing)
  // grows to it here, so the fit sees the size the frame will show at.
  if (QLayout *layout = frame.layout()) layout->activate();
  const QSize least = frame.minimumSizeHint().expandedTo(frame.minimumSize());
  const QRect want(record.left, record.top, std::max(record.width, least.width()),
                   std::max(record.height, least.height()));
  frame.setGeometry(FitOnScreens(want, areas));
  FitFrameWhenShown(frame);
  if (record.show >= 0 && record.show <= 2) return record.show;
  return std::nullopt;
}

void FitFrameWhenShown(QWidget &frame) {
  if (!frame.findChild<QObject *>(FrameFitter::kName, Qt::FindDirectChildrenOnly)) new FrameFitter(frame);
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
