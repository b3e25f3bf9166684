// What the attribute layer read from kivdrvd while one SNMP request is
// answered, so each row is read once per request: the index columns, the
// value and the walk's next step all ask for the same record. Nothing is
// kept past the request, so no answer is older than the request it serves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "agent/driver_link.h"

namespace agent {

class RequestMemo : public DriverLink {
public:
  explicit RequestMemo(DriverLink &link) : link_(link) {}

  // Between begin and end, a request asked before (the same code, record
  // and data bytes) is answered from what came back the first time; a
  // transport failure is never kept. Outside, every request goes to the
  // link.
  void begin();
  void end();

  uint32_t ipc_request(uint32_t code, void *record, void *data = nullptr, size_t data_size = 0) override;

private:
  struct Entry {
    std::vector<uint8_t> asked;    // code, record and data as sent
    std::vector<uint8_t> answered; // record and data as they came back
    uint32_t status = 0;
  };
  const Entry *find(const std::vector<uint8_t> &asked) const;
  void keep(std::vector<uint8_t> asked, const uint8_t *record, size_t rsize, const uint8_t *data, size_t dsize,
            uint32_t status);

  DriverLink &link_;
  bool active_ = false;
  std::vector<Entry> entries_;
};

} // namespace agent
