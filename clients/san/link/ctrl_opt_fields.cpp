#include "clients/san/link/ctrl_opt_fields.h"

#include <bit>

namespace san {
namespace {

using P = OptPage;
constexpr bool kInv = true, kReset = true, no = false;

constexpr OptionField kFields[] = {
    // byte count mask control page inverted reset kind
    {0, 1, 0x01, 31, P::Basic, no, kReset, kSingleField},        // read ahead
    {0, 1, 0x08, 622, P::Advanced, no, kReset, kSingleField},    // restrict reassign to one block
    {0, 1, 0x10, 733, P::Advanced, no, kReset, kSingleField},    // true verification of data
    {0, 1, 0x20, 735, P::Advanced, no, kReset, kSingleField},    // write-through verify
    {0, 1, 0x40, 614, P::Basic, no, no, kSingleField},           // background initialisation
    {1, 1, 0x80, 2150, P::Basic, no, kReset, kSingleField},      // super read ahead (word bit 15)
    {2, 1, 0x01, 634, P::Advanced, no, no, kSingleField},        // coalesce device queues (word bit 16)
    {4, 1, 0x08, 2280, P::Expert, no, kReset, kSingleField},     // over-temperature shutdown
    {4, 1, 0x20, 2537, P::Advanced, no, no, kSingleField},       // automatic rebuild management
    {4, 1, 0x40, 2153, P::Advanced, no, kReset, kSingleField},   // operational fault management
    {5, 1, 0xFF, 1654, P::Basic, no, no, kParamBasic},           // rebuild rate
    {8, 1, 0xFF, 1689, P::Basic, no, no, kParamBasic},           // disk startup mode
    {9, 1, 0xFF, 1690, P::Basic, no, no, kParamBasic},           // devices to spin
    {10, 1, 0xFF, 2538, P::Basic, no, no, kParamBasic},          // initial delay
    {11, 1, 0xFF, 2539, P::Basic, no, no, kParamBasic},          // sequential delay
    {12, 1, 0x08, 754, P::Expert, no, kReset, kSingleField},     // vendor-unique TUR status
    {12, 1, 0x10, 759, P::Expert, no, kReset, kSingleField},     // no CC for an invalid LUN
    {12, 1, 0x20, 757, P::Expert, no, kReset, kSingleField},     // no pause on controller not ready
    {12, 1, 0x40, 746, P::Expert, no, kReset, kSingleField},     // busy on queue full
    {12, 1, 0x80, 607, P::Expert, no, kReset, kSingleField},     // no busy status during failback
    {13, 1, 0x04, 2155, P::Fibre, no, kReset, kSingleField},     // node name retention
    {13, 1, 0x80, 618, P::Advanced, kInv, no, kSingleField},     // SAF-TE use of UPS disabled
    {14, 1, 0x02, 611, P::Expert, no, no, kSingleField},         // reset propagation
    {14, 1, 0x04, 2279, P::Expert, no, no, kSingleField},        // multi-port reset
    {15, 1, 0xFF, 818, P::Expert, no, kReset, kSingleField},     // serial port usage (radios 818, 821)
    {16, 1, 0xFF, 2158, P::Expert, no, kReset, kParamExpert},    // serial baud rate
    {19, 1, 0x01, 626, P::Advanced, kInv, no, kSingleField},     // smart large host transfers disabled
    {19, 1, 0x0C, 793, P::Fibre, no, kReset, kParamFibre},       // frame size
    {19, 1, 0x30, 834, P::Fibre, no, kReset, kParamFibre},       // PCI latency
    {20, 1, 0x01, 761, P::Expert, no, kReset, kSingleField},     // auto restore
    {21, 1, 0x01, 749, P::Expert, no, kReset, kSingleField},     // force simplex
    {21, 1, 0x02, 722, P::Advanced, no, no, kSingleField},       // conservative cache mode
    {21, 1, 0x04, 781, P::Expert, no, kReset, kSingleField},     // controller present and fault signals
    {21, 1, 0x08, 784, P::Expert, no, kReset, kSingleField},     // signal set B (radios 784, 811)
    {21, 1, 0xF0, 171, P::Expert, no, kReset, kParamExpert},     // host bus reset delay
    {22, 1, 0x80, 743, P::Expert, no, kReset, kSingleField},     // simplex, no RSTCOM
    {23, 1, 0xFF, 166, P::Advanced, no, no, kParamAdvanced},     // queue limit
    {24, 4, 0xFF, 0, P::Fibre, no, kReset, kParamFibre},         // hard loop ids
    {66, 1, 0xFF, 2545, P::Advanced, no, no, kParamAdvanced},    // reboot on failure
    {74, 4, 0xFF, 2586, P::Speeds, no, no, kParamSpeeds},        // host channel speeds
    {82, 4, 0xFF, 2569, P::Speeds, no, no, kParamSpeeds},        // disk channel speeds
};

} // namespace

std::span<const OptionField> OptionFields() { return kFields; }

const OptionField *SingleFieldOf(OptPage page, int control) {
  for (const OptionField &f : kFields)
    if (f.group == kSingleField && f.page == page && f.control == control) return &f;
  return nullptr;
}

const OptionField *GroupFieldAt(int byte, uint8_t mask) {
  for (const OptionField &f : kFields)
    if (f.group != kSingleField && byte >= f.byte && byte < f.byte + f.count && (f.mask & mask) == mask) return &f;
  return nullptr;
}

uint32_t FieldValue(const ParamBytes &block, const OptionField &field) {
  uint32_t v = 0;
  for (int i = 0; i < field.count; ++i) v = v << 8 | (block[size_t(field.byte + i)] & field.mask);
  return v;
}

bool FieldDiffers(const OptionField &field, const ParamBytes &a, const ParamBytes &b) {
  return FieldValue(a, field) != FieldValue(b, field);
}

bool GroupDiffers(int group, const ParamBytes &a, const ParamBytes &b) {
  for (const OptionField &f : kFields)
    if (f.group == group && FieldDiffers(f, a, b)) return true;
  return false;
}

bool ResetNeeded(const ParamBytes &edited, const ParamBytes &reference) {
  for (const OptionField &f : kFields)
    if (f.reset && FieldDiffers(f, edited, reference)) return true;
  return false;
}

uint8_t GetBits(const ParamBytes &block, int byte, uint8_t mask) {
  return uint8_t((block[size_t(byte)] & mask) >> std::countr_zero(mask));
}

void SetBits(ParamBytes &block, int byte, uint8_t mask, uint8_t value) {
  uint8_t &b = block[size_t(byte)];
  b = uint8_t((b & ~mask) | ((value << std::countr_zero(mask)) & mask));
}

bool OptionEditor::Checked(OptPage page, int control) const {
  const OptionField *f = SingleFieldOf(page, control);
  if (!f) return false;
  const bool set = (edited_.block[f->byte] & f->mask) != 0;
  return set != f->inverted;
}

void OptionEditor::SetCheck(OptPage page, int control, bool checked) {
  const OptionField *f = SingleFieldOf(page, control);
  if (!f) return;
  const bool before = FieldDiffers(*f, edited_.block, reference_.block);
  uint8_t &b = edited_.block[f->byte];
  if (checked != f->inverted) b = uint8_t(b | f->mask);
  else b = uint8_t(b & ~f->mask);
  NoteFieldChange(*f, before);
}

void OptionEditor::SetSingleValue(OptPage page, int control, uint8_t value) {
  const OptionField *f = SingleFieldOf(page, control);
  if (!f) return;
  const bool before = FieldDiffers(*f, edited_.block, reference_.block);
  uint8_t &b = edited_.block[f->byte];
  b = uint8_t((b & ~f->mask) | (value & f->mask));
  NoteFieldChange(*f, before);
}

void OptionEditor::NoteFieldChange(const OptionField &field, bool differed_before) {
  // The count moves only when the field's difference from the reference
  // turns; a radio clicked again or a box set to its state changes nothing.
  const bool now = FieldDiffers(field, edited_.block, reference_.block);
  if (now && !differed_before) edited_.changeCount++;
  else if (!now && differed_before) edited_.changeCount--;
}

void OptionEditor::SetGroupBits(int group, int byte, uint8_t mask, uint8_t value) {
  SetBits(edited_.block, byte, mask, value);
  NoteGroupChange(group);
}

bool OptionEditor::NoteGroupChange(int group) {
  if (group < 0 || group >= kParamGroupCount) return false;
  int32_t &flag = edited_.groupChanged[size_t(group)];
  const bool differs = GroupDiffers(group, edited_.block, reference_.block);
  if (differs && flag == 0) {
    flag = 1;
    edited_.changeCount++;
    return true;
  }
  if (!differs && flag == 1) {
    flag = 0;
    edited_.changeCount--;
    return true;
  }
  return false;
}

RebootSetting ReadReboot(uint8_t byte66, bool *adjusted) {
  RebootSetting s;
  const int limit = byte66 & 0x0F;
  int interval = byte66 >> 4;
  if (adjusted) *adjusted = false;
  if (limit == 0) {
    if (interval == 0) {
      interval = 1;
      if (adjusted) *adjusted = true;
    }
  } else {
    s.enabled = true;
    s.limit_index = limit - 1;
  }
  s.interval_index = interval < int(kRearmIntervalTable.size()) ? interval : 0;
  return s;
}

uint8_t ComposeReboot(bool enabled, int limit_index, int limit_items, int interval_index) {
  int limit = 0, interval = interval_index < 0 ? 0 : interval_index;
  if (enabled) {
    limit = limit_index + 1;
    if (limit > limit_items) limit = limit_items;
    if (limit < 1) limit = 1;
  } else if (interval == 0) {
    interval = 1;
  }
  return uint8_t((interval & 0x0F) << 4 | (limit & 0x0F));
}

uint8_t FirstBaudCodeFor(int type_code) {
  return type_code == 106 || type_code == 107 || type_code == 109 ? kFirstBaudCode + 1 : kFirstBaudCode;
}

int FrameSizeIndex(uint8_t bits) { return bits == 0 ? 0 : bits == 1 ? 1 : 2; }

const char *ResetDelayWord(int delay) {
  if (delay == 0) return "Disabled";
  if (delay == 15) return "Immediate";
  return nullptr;
}

SheetPages PagesForType(int t) {
  SheetPages p;
  p.fibre = t == 99 || (t >= 101 && t <= 109 && t != 102);
  p.scsi = t == 101 || t == 102 || t == 104 || t == 105;
  p.speeds = t == 109;
  return p;
}

} // namespace san
