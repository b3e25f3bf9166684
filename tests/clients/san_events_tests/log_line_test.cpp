// One line of the event log file: every value stays in its column.
#include <gtest/gtest.h>

#include "clients/san/files/event_log_file.h"

TEST(SanLogLine, WideValuesKeepTheirColumns) {
  san::EventLogLine l;
  l.id_text = "  E-1234567"; // wider than its 8 characters
  l.priority = 1;
  l.server = "a-server-name-of-twenty";
  l.type_letter = 'b';
  l.controller = 1234567890;
  l.source_time = "Mon Jan  1 00:00:00 2024";
  l.device_address = "Ctl: 0 Chn: 1 Tgt: 2 Lun: 3 x";
  l.sequence = 0x80000001u;
  l.local_time = "Mon Jan  1 00:00:01 2024";
  l.description = "A description";
  EXPECT_EQ(san::FormatEventLogLine(l),
            "  E-1234567 1         a-server-name-of-twenty QRC900SX       1234567890     "
            "Mon Jan  1 00:00:00 2024      Ctl: 0 Chn: 1 Tgt: 2 Lun: 3 x 2147483649 Mon Jan  1 00:00:01 2024      "
            "A description");
}
