// kiv2cl's working event table: 768 event definitions, a copy of the
// built-in catalogue overlaid from the event definitions file "kiv2cl.kef"
// (the administrator's user ids, priorities, alarm choices and texts),
// with its readable listing "EVENTDEF.TXT" in the install directory.
//
// The listener thread looks events up while the Settings command may put
// an edited table back on the user-interface thread: one lock guards the
// table, and readers get copies.
//
// ".kef" layout: "012K", then the records' text form (event_definition.h)
// in index order, back to back, ending with the end record's numbers. A
// record is tied to the catalogue entry of its index, which keeps the
// cause, action, class, address format and view action.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "clients/common/events/event_definition.h"

namespace host {

constexpr size_t kEventTableSize = 768;

// ResetEventDefinitions: the table becomes the catalogue (the end entry at
// 253, free entries behind it), every entry with the six use-global bits.
void ResetEventDefinitions();

// LoadEventDefinitions: resets the table, then overlays the records of the
// file at kef_path. A file that cannot be opened or does not begin with
// "012K" leaves the defaults. Otherwise show_notice gets the path first
// (when reminder_enabled), then records are read into entries 0, 1, ...:
// reading stops at end of file, at a record that does not parse or is
// damaged (a priority above 4, a length outside 0-4096, a short text; the
// entry keeps its defaults), at the end record (its numbers are stored,
// its texts stay the defaults') and after entry 767.
void LoadEventDefinitions(const std::string &kef_path, bool reminder_enabled,
                          const std::function<void(const std::string &path)> &show_notice);

// SaveEventDefinitions: writes the table to kef_path and then, when
// install_dir is known, the listing to install_dir/EVENTDEF.TXT. Each file
// is written beside its old one and renamed over it, so a failure keeps
// the old file. Returns 0, or the errno of the first failure (a failed
// ".kef" writes no listing).
int SaveEventDefinitions(const std::string &kef_path, const std::optional<std::string> &install_dir);

// FindEventDefinition: a copy of the first entry whose code is code, or of
// the end entry met before it, with its index in slotIndex. When the table
// holds neither (768 events), a copy of the catalogue's end entry with
// slotIndex kEventTableSize.
common::CEventDefinition FindEventDefinition(int32_t code);

// EventCodeFromUserId: the code of the first of the 768 entries (past the
// end entry too) whose user event id is user_event_id; 0xFFFF when none.
int32_t EventCodeFromUserId(uint32_t user_event_id);

// CatalogueEntryOfSlot: the catalogue entry whose address format, cause and
// action an event found at slot takes; slots past the catalogue take its
// end entry (address format 0, "Unknown").
const common::CEventDefinition &CatalogueEntryOfSlot(uint32_t slot);

// The table's contents, kEventTableSize entries.
std::vector<common::CEventDefinition> EventDefinitionTableCopy();

// CopyEventDefinitions with the working table as source or destination
// (index -1: all up to and including the end entry; 0-767: that entry
// unless the source's is an end entry; others: nothing).
void CopyFromEventDefinitionTable(std::span<common::CEventDefinition> destination, int index);
void CopyIntoEventDefinitionTable(std::span<const common::CEventDefinition> source, int index);

} // namespace host
