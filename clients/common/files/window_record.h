// Window placement records, kept in the settings file in a section named
// after the record: keys "name", "wherex", "wherey", "sizex", "sizey",
// "show" (numbers written unsigned, as the frame stores them).
#pragma once

#include <QRect>
#include <optional>
#include <span>
#include <string>

class QWidget;

namespace common {

struct WindowRecord {
  std::string name;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int show = 0; // 0 normal, 1 minimised, 2 maximised
  bool operator==(const WindowRecord &) const = default;
};

// SetDefaultFrameRecord: "default_frame" at 20,20, 600 x 420, show state 0.
void SetDefaultFrameRecord(WindowRecord &record);

// The largest extent a screen position or size can have: the X Window
// System protocol carries window coordinates as INT16 and sizes as CARD16.
inline constexpr int kMaxScreenCoordinate = 32767;

// ClampFramePlacement: the main window's placement as read from the
// settings, brought to what a screen can show: left and top within
// -32767..32767, width and height within 0..32767. Values near the int
// limits would overflow the window's rectangle arithmetic.
void ClampFramePlacement(WindowRecord &record);

// WriteWindowRecord: 0 when file is empty, else 1 after six plain profile
// writes (their results are not checked).
int WriteWindowRecord(const std::string &file, const WindowRecord &record);

// ReadWindowRecord: record holds the defaults on entry. 0 when file is
// empty, else 1. Left above 600 and top above 300 become 0, negative ones
// keep the current value; a width or height of 0 or less keeps the current
// one; the show state is taken as it is.
int ReadWindowRecord(const std::string &file, WindowRecord &record);

// FitOnScreens: the rectangle want moved and, where it is larger, shrunk
// into the screen area (of areas, each a screen's available geometry) it
// overlaps most, or into the first (the primary screen's) when it overlaps
// none, so that the whole window can be seen and reached. Without areas,
// want as it is.
QRect FitOnScreens(const QRect &want, std::span<const QRect> areas);

// RestorePlacement: the main frame takes the record's rectangle, grown to
// the frame's minimum size where it is smaller, fitted on the screens the
// program shows on (FitOnScreens), and the record is renamed "not_used"
// (the frame's own record is never written back under the saved name).
// The frame is fitted once more when it is shown (FitFrameWhenShown).
// Returns the saved show state when it is 0-2, none for another.
std::optional<int> RestorePlacement(QWidget &frame, WindowRecord &record);

// FitFrameWhenShown: when the frame is first on the screen in its normal
// state, and whenever its size changes later (its views asking for room),
// its outer rectangle (the window manager's frame included, at the
// size it shows at) is fitted on the screens (FitOnScreens), the frame moved
// and, where larger, shrunk so. The fit before the frame is shown knows
// neither: a manager frames a window only when it is shown.
void FitFrameWhenShown(QWidget &frame);

// SavePlacement: the frame's show state (1 minimised, 2 maximised, else 0)
// and its normal rectangle into the record.
void SavePlacement(const QWidget &frame, WindowRecord &record);

// ShowWithState: shows the frame minimised (1), maximised (2) or normal.
void ShowWithState(QWidget &frame, int show_state);

} // namespace common
