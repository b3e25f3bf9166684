// The enclosures behind the current controller as this client reads the
// environment status report (common::ParseEnvironmentReport with sensor
// elements of (N - 1) / n bytes, at most 16 elements of a block, signed
// temperatures), and the rows of the Enclosure Information sheet's two
// tabs. Old-interface controllers have no report: no enclosure.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "clients/common/engine/enclosure_status.h"

namespace host {

struct CClientApp;

// How this client reads the report.
common::EnvironmentRules HostEnvironmentRules();

class EnclosureReport {
public:
  // The application's current controller's report (quiet: a failed read
  // shows nothing and leaves every enclosure absent).
  explicit EnclosureReport(CClientApp &app);
  // A report of raw bytes (of which returned arrived); nothing is read.
  explicit EnclosureReport(std::span<const uint8_t> raw);

  // 0 OK, 1 warning, 2 critical (also with no enclosure).
  int GetOverallStatus() const { return overall_; }
  bool HasEnclosures() const { return common::AnyEnclosure(records); }

  common::EnclosureRecords records{};
  std::array<uint8_t, common::kEnvReportSize> raw{};

private:
  void Analyse(size_t returned);
  int overall_ = common::kOverallFailed;
};

// A list row: its cells, its picture (status - 1, 3 for the rows after an
// enclosure's first) and the enclosure it belongs to.
struct EnclosureRow {
  std::vector<std::string> cells;
  int picture = 0;
  int enclosure = 0;
};

// "%d %s" with the number and "OK", "Critical" or "Failed" ("? %s" for 0).
std::string EnclosureStatusText(const common::EnclosureRecord &record, int number);
// Information: status, "SAF-TE"/"SES", identifier, vendor, product,
// version, slots; one row per present enclosure.
std::vector<EnclosureRow> InformationRows(const EnclosureReport &report);
// Details: status, access, fans, power, temperature, alarm, UPS, error,
// information and an empty column; the record's row count of rows per
// present enclosure (none for an enclosure without elements).
std::vector<EnclosureRow> DetailsRows(const EnclosureReport &report);

} // namespace host
