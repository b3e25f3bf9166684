// One line of the event log file: every value stays in its column, the
// sequence number is unsigned.
#include <gtest/gtest.h>

#include "clients/host/events/event_log_line.h"

TEST(HostLogLine, WideValuesKeepTheirColumnsAndSequenceNumbersAreUnsigned) {
  host::HostEventLogLine l;
  l.id_text = "  E-1234567"; // wider than its 8 characters
  l.priority = 1;
  l.source = "a-server-name-of-twenty";
  l.source_time = "Mon Jan  1 00:00:00 2024";
  l.device_address = "Ctl: 0 Chn: 1 Tgt: 2 Lun: 3 x";
  l.sequence = 0x80000001u;
  l.local_time = "Mon Jan  1 00:00:01 2024";
  l.description = "A description";
  const std::string line = host::FormatHostEventLogLine(l);
  EXPECT_EQ(line, "  E-1234567 1         a-server-name-of-twenty Mon Jan  1 00:00:00 2024      "
                  "Ctl: 0 Chn: 1 Tgt: 2 Lun: 3 x 2147483649 Mon Jan  1 00:00:01 2024      A description");
}
