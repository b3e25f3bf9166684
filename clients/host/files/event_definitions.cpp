/*
 * Keeps one process-wide table of event definitions behind a lock and moves it between memory and
 * disk. Loading builds a private table from the defaults, overlays the file's records and swaps
 * the result in whole; saving copies the table under the lock, then writes without holding it.
 * Lookups and copies lock for one call and hand out values, not references into the table. Both
 * output files are composed in memory first, so a file is replaced only once its full text exists.
 */
#include "clients/host/files/event_definitions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "clients/common/events/event_catalogue.h"
#include "clients/platform/replace_file.h"

namespace host {
namespace {

using common::CEventDefinition;
using Table = std::vector<CEventDefinition>;

// Four characters with no closing NUL, so it is compared and written by its size and not as a
// string.
constexpr char kMagic[4] = {'0', '1', '2', 'K'};
constexpr const char *kListingName = "EVENTDEF.TXT";
constexpr const char *kListingHeader = "Kiv_event    User_event    Priority    Severity            Description\n";
constexpr mode_t kNewFileMode = 0600;

// Index -1 copies the catalogue up to and including its end entry. The loop then covers all 768
// entries, the free ones behind the end entry too.
Table DefaultTable() {
  Table table(kEventTableSize);
  common::CopyEventDefinitions(table, common::DefaultEventDefinitions(), -1);
  for (CEventDefinition &d : table) d.SetAllUseGlobal();
  return table;
}

struct WorkingTable {
  std::mutex lock;
  Table table = DefaultTable();
};

WorkingTable &Working() {
  static WorkingTable working;
  return working;
}

// The swap leaves the old contents in the parameter, which is destroyed after the lock is
// released, so readers don't wait for that.
void Publish(Table table) {
  WorkingTable &w = Working();
  std::lock_guard<std::mutex> hold(w.lock);
  w.table.swap(table);
}

// Reads the records of an open ".kef" (past its magic) into table.
void ReadRecords(std::FILE *file, Table &table) {
  for (size_t i = 0; i < table.size(); ++i) {
    // Parsing goes into a copy that starts from the existing entry, so a record that fails halfway
    // can't leave a mixed entry in the table.
    CEventDefinition record = table[i];
    if (record.ReadText(file)) {
      table[i] = record;
      continue;
    }
    // Only the end record stores anything when it fails: its numbers. A
    // damaged record's entry keeps what it had.
    if (record.code == -1) table[i] = record;
    return;
  }
}

// Text written through a C stream into memory.
class MemoryStream {
public:
  MemoryStream() : file_(open_memstream(&data_, &size_)) {}
  ~MemoryStream() {
    if (file_) std::fclose(file_);
    // The buffer of open_memstream belongs to the caller and outlives the stream, so it is freed
    // even after Finish has closed the file.
    std::free(data_);
  }
  std::FILE *get() const { return file_; }
  // The text, or none when the stream failed.
  std::optional<std::string> Finish() {
    if (!file_) return std::nullopt;
    bool failed = std::ferror(file_) != 0;
    // Closing flushes the last text and settles data_ and size_, so the string is built only
    // afterwards. The error flag has to be read before the close.
    failed |= std::fclose(file_) != 0;
    // Keeps the destructor from closing the stream again, and makes a second Finish return none.
    file_ = nullptr;
    if (failed) return std::nullopt;
    return std::string(data_, size_);
  }

private:
  // Declared ahead of file_ because members initialise in this order: both need their start values
  // before open_memstream gets their addresses.
  char *data_ = nullptr;
  size_t size_ = 0;
  std::FILE *file_;
};

int Replace(const std::string &path, MemoryStream &stream) {
  std::optional<std::string> body = stream.Finish();
  if (!body) return ENOMEM;
  return plat::ReplaceFileContents(path, *body, plat::ExistingFileMode(path, kNewFileMode));
}

} // namespace

void ResetEventDefinitions() { Publish(DefaultTable()); }

void LoadEventDefinitions(const std::string &kef_path, bool reminder_enabled,
                          const std::function<void(const std::string &path)> &show_notice) {
  Table table = DefaultTable();
  // Publishes a copy first, so the early returns below leave the defaults and not the table of an
  // earlier load.
  Publish(table);
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(kef_path.c_str(), "r"), std::fclose);
  if (!file) return;
  char magic[sizeof kMagic];
  if (std::fread(magic, 1, sizeof magic, file.get()) != sizeof magic || std::memcmp(magic, kMagic, sizeof magic) != 0)
    return;
  // No lock is held here, so the callback may itself use the table functions; it then sees the
  // defaults.
  if (reminder_enabled && show_notice) show_notice(kef_path);
  ReadRecords(file.get(), table);
  Publish(std::move(table));
}

int SaveEventDefinitions(const std::string &kef_path, const std::optional<std::string> &install_dir) {
  // One snapshot feeds both files, so they agree even if the table is edited during the save.
  const Table table = EventDefinitionTableCopy();

  MemoryStream kef;
  if (!kef.get()) return ENOMEM;
  std::fwrite(kMagic, 1, sizeof kMagic, kef.get());
  for (const CEventDefinition &d : table)
    if (!d.WriteText(kef.get())) break; // the end record, or a failed write
  if (int rc = Replace(kef_path, kef)) return rc;

  if (!install_dir) return 0;
  MemoryStream listing;
  if (!listing.get()) return ENOMEM;
  std::fputs(kListingHeader, listing.get());
  for (const CEventDefinition &d : table) {
    d.WriteListingLine(listing.get());
    // Tested after the line is written, so the end entry is itself listed.
    if (d.code == -1) break;
  }
  return Replace(*install_dir + "/" + kListingName, listing);
}

CEventDefinition FindEventDefinition(int32_t code) {
  WorkingTable &w = Working();
  std::lock_guard<std::mutex> hold(w.lock);
  const size_t i = common::FindEventDefinitionIndex(w.table, code);
  CEventDefinition found = i < w.table.size() ? w.table[i] : common::CatalogueEntry(-1);
  // Set in the returned copy only; the shared table is not changed by a lookup.
  found.slotIndex = uint32_t(i);
  return found;
}

int32_t EventCodeFromUserId(uint32_t user_event_id) {
  WorkingTable &w = Working();
  std::lock_guard<std::mutex> hold(w.lock);
  return common::EventCodeFromUserId(w.table, user_event_id);
}

// Reads the catalogue and not the working table, so it takes no lock. The slot 768 of a failed
// lookup gives the last catalogue entry.
const CEventDefinition &CatalogueEntryOfSlot(uint32_t slot) {
  const auto &catalogue = common::DefaultEventDefinitions();
  return slot < catalogue.size() ? catalogue[slot] : catalogue.back();
}

std::vector<CEventDefinition> EventDefinitionTableCopy() {
  WorkingTable &w = Working();
  std::lock_guard<std::mutex> hold(w.lock);
  return w.table;
}

void CopyFromEventDefinitionTable(std::span<CEventDefinition> destination, int index) {
  WorkingTable &w = Working();
  std::lock_guard<std::mutex> hold(w.lock);
  common::CopyEventDefinitions(destination, w.table, index);
}

// The whole copy happens under one hold of the lock, so a lookup sees the table either before or
// after it, not in between.
void CopyIntoEventDefinitionTable(std::span<const CEventDefinition> source, int index) {
  WorkingTable &w = Working();
  std::lock_guard<std::mutex> hold(w.lock);
  common::CopyEventDefinitions(w.table, source, index);
}

} // namespace host
