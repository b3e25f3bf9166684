// The controllers of a server as the views show them (ControllerEntry), and
// the main frame's controller selector (CControllerCombo), which keeps the
// entries of the server it shows. Its items are plain text for now; each
// item's data is its entry's index.
#pragma once

#include <QComboBox>
#include <array>
#include <cstdint>

namespace san {

inline constexpr int kMaxControllerEntries = 256;

// One controller; a new entry has every field 0.
struct ControllerEntry {
  uint32_t kind = 0;     // 0 no controller word, 2 bit 16 of it set, else 1
  uint8_t number = 0;    // the controller number on its server
  uint8_t typeCode = 0;  // the controller type code
  uint8_t infoByte = 0;  // byte 114 of the controller information
  char name[17] = {};    // the model name
  uint32_t infoWord = 0; // byte 115 of the controller information
  uint32_t inFamily = 0; // 1 for type codes 98-109
  uint32_t partner = 0;  // the partner's number, 0xFFFF for none
  uint32_t pairRole = 0; // 128 first of a dual-active pair, 64 its partner
  uint32_t placed = 0;
};

class CControllerCombo : public QComboBox {
public:
  explicit CControllerCombo(QWidget *parent = nullptr);

  // AddItem: an item for entries[index], its data the index.
  void AddItem(int index);

  std::array<ControllerEntry, kMaxControllerEntries> entries{};
  int entryCount = 0;
};

} // namespace san
