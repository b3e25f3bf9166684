// The option fields of the 128-byte controller parameter block that the
// Controller Options sheet edits, as one table (byte, mask, control,
// page, inverted, reset, kind), and the edits that keep the sheet's
// edited holder counted against its reference holder.
//
// Counting rule: the edited holder's changeCount is the number of single
// fields whose value differs from the reference, plus the number of
// groupChanged flags that are set; a group flag is set exactly while a
// byte or bit field of its group differs. Apply is offered while
// changeCount is nonzero. A reset follows Apply when any field marked
// reset differs.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "clients/san/link/controller_param_block.h"

namespace san {

// The pages of the sheet that edit the block.
enum class OptPage { Basic, Advanced, Expert, Fibre, Speeds };

// Kind of a field: counted on its own, or through its group's flag.
inline constexpr int kSingleField = -1;

struct OptionField {
  uint8_t byte;    // first byte
  uint8_t count;   // bytes (loop ids and speeds span four)
  uint8_t mask;    // bits of each byte
  int control;     // control id that shows it (0: several controls)
  OptPage page;
  bool inverted;   // the box is checked while the bit is clear
  bool reset;      // a change makes Apply reset the controller
  int group;       // kSingleField or a ParamGroup
};

// Every field the pages edit, one row each; no row repeats a bit.
std::span<const OptionField> OptionFields();
// The single field shown by control on page; nullptr when none.
const OptionField *SingleFieldOf(OptPage page, int control);
// The group field at byte with mask; nullptr when none.
const OptionField *GroupFieldAt(int byte, uint8_t mask);

using ParamBytes = std::array<uint8_t, 128>;

// Field value (masked, not shifted) of block.
uint32_t FieldValue(const ParamBytes &block, const OptionField &field);
bool FieldDiffers(const OptionField &field, const ParamBytes &a, const ParamBytes &b);
bool GroupDiffers(int group, const ParamBytes &a, const ParamBytes &b);
// True when a field marked reset differs between the two blocks.
bool ResetNeeded(const ParamBytes &edited, const ParamBytes &reference);

// Value of a bit-field shifted down to bit 0, and its store (other bits kept).
uint8_t GetBits(const ParamBytes &block, int byte, uint8_t mask);
void SetBits(ParamBytes &block, int byte, uint8_t mask, uint8_t value);

// The edits of one page over the sheet's two holders. Each edit writes
// the edited block at once and counts it; Modified() tells the page and
// the sheet whether Apply is offered.
class OptionEditor {
public:
  OptionEditor(ControllerParamBlock &edited, ControllerParamBlock &reference) : edited_(edited), reference_(reference) {}

  // Check box state of a single field (inversion applied).
  bool Checked(OptPage page, int control) const;
  // A check box of a single field was set to checked.
  void SetCheck(OptPage page, int control, bool checked);
  // A radio of a single field chose value (bits already in place under
  // the mask): clicking the selected radio changes nothing.
  void SetSingleValue(OptPage page, int control, uint8_t value);
  // NoteFieldChange: the count after the field's bits were written.
  void NoteFieldChange(const OptionField &field, bool differed_before);
  // The bits of byte under mask become value (shifted down), then
  // NoteGroupChange for group.
  void SetGroupBits(int group, int byte, uint8_t mask, uint8_t value);
  // NoteGroupChange: the group's flag and the count follow the group's
  // difference from the reference. True when the count moved.
  bool NoteGroupChange(int group);

  bool Modified() const { return edited_.changeCount != 0; }
  ParamBytes &Edited() { return edited_.block; }
  const ParamBytes &Edited() const { return edited_.block; }
  ParamBytes &Reference() { return reference_.block; }
  const ParamBytes &Reference() const { return reference_.block; }
  const ControllerParamBlock &EditedHolder() const { return edited_; }

private:
  ControllerParamBlock &edited_;
  ControllerParamBlock &reference_;
};

// The re-arm intervals of the reboot-on-failure byte, by code (index).
inline constexpr std::array<const char *, 16> kRearmIntervalTable = {
    "Infinity", "3 mins",  "5 mins",   "15 mins",  "30 mins",  "1 hour", "1.5 hours", "2 hours",
    "4 hours",  "8 hours", "12 hours", "16 hours", "24 hours", "2 days", "4 days",    "7 days"};
// The Expert page's baud-rate names from code 3 on.
inline constexpr std::array<const char *, 4> kBaudRateNames = {" 2.4K", " 4.8K", " 9.6K", "19.2K"};
inline constexpr uint8_t kFirstBaudCode = 3;

// Byte 66: bits 0-3 the reboot limit, bits 4-7 the re-arm interval code.
struct RebootSetting {
  bool enabled = false; // limit not 0
  int limit_index = -1; // combo 2545 ("1".."15"), -1 none
  int interval_index = 0;
};
// The Advanced page's reading of byte 66. A limit of 0 with interval code
// 0 makes the interval 1 in both blocks (not a change): adjusted says so.
RebootSetting ReadReboot(uint8_t byte66, bool *adjusted);
// The byte the page writes for its controls.
uint8_t ComposeReboot(bool enabled, int limit_index, int limit_items, int interval_index);

// The Expert page's baud combo: the first code it lists for a type code
// (106, 107, 109 start at 4.8K).
uint8_t FirstBaudCodeFor(int type_code);
// Frame-size combo index of byte 19's bits 2-3 (0, 1, else 2).
int FrameSizeIndex(uint8_t bits);
// "Disabled", "Immediate" or the number, for the host bus reset delay.
const char *ResetDelayWord(int delay);

// Pages the sheet shows for a controller type code.
struct SheetPages {
  bool fibre = false;
  bool scsi = false;
  bool speeds = false;
};
SheetPages PagesForType(int type_code);

} // namespace san
