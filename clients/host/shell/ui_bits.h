// Numbers and bits that windows of kiv2cl share: BCD packing for firmware
// version comparisons, flag masks, and dialog check boxes by control id.
#pragma once

#include <cstdint>
#include <type_traits>

class QWidget;

namespace host {

// ToBcdByte: (v / 10) * 16 + v % 10, for v from 0 to 99.
constexpr uint8_t ToBcdByte(unsigned v) { return uint8_t((v / 10) * 16 + v % 10); }

// PackBcdVersion: the four parts as BCD bytes, a in the highest byte.
constexpr uint32_t PackBcdVersion(unsigned a, unsigned b, unsigned c, unsigned d) {
  return uint32_t(ToBcdByte(a)) << 24 | uint32_t(ToBcdByte(b)) << 16 | uint32_t(ToBcdByte(c)) << 8 | ToBcdByte(d);
}

// SetFlagBits: sets the mask bits of target when flag is not 0, else
// clears them (8-, 16- and 32-bit targets).
template <typename Word>
  requires std::is_unsigned_v<Word>
void SetFlagBits(int flag, Word &target, Word mask) {
  target = flag ? Word(target | mask) : Word(target & ~mask);
}

// GetCheckBox: the check state (0 unchecked, 1 checked, 2 indeterminate)
// of the button named "idc<control_id>" in dialog; 0 when there is none.
int GetCheckBox(const QWidget *dialog, int control_id);
// SetCheckBox: sets that state; nothing without such a button.
void SetCheckBox(QWidget *dialog, int control_id, int state);

} // namespace host
