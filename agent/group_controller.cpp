// Group a2: one row per controller, numbered from 0 without gaps.
#include <array>
#include <cstdio>
#include <vector>

#include "agent/attribute_layer.h"
#include "agent/config_reader.h"
#include "agent/controller_commands.h"
#include "agent/group_values.h"
#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"

namespace agent {

namespace {

constexpr int kColumns = 49;
constexpr size_t kInfoSize = 260, kStatSize = 64, kParameterSize = 128;

enum Source { kNone, kInfo, kParameters, kEnclosure, kArrays, kLogicalSums, kPhysicalSums };

// Under the new interface, columns 11, 14 and 30 need their own command; for other families they
// fall through to kInfo, where kInfoColumns reads them from the information record.
Source source_of(int attribute, bool new_interface) {
  if (attribute == 1) return kNone;
  if (attribute == 31) return kArrays;
  if (attribute >= 32 && attribute <= 36) return kLogicalSums;
  if (attribute >= 37 && attribute <= 40) return kPhysicalSums;
  if (new_interface && (attribute == 11 || attribute == 14)) return kParameters;
  if (new_interface && attribute == 30) return kEnclosure;
  return kInfo;
}

// A statistics sum over the controller's logical drives or physical devices.
bool read_sums(DriverLink &link, uint32_t code, uint32_t controller, std::array<uint8_t, kStatSize> &sums) {
  // The request carries the controller number in byte 4, and the answer comes back in the same
  // buffer.
  sums[4] = uint8_t(controller);
  return link.ipc_request(code, sums.data()) == 0;
}

} // namespace

bool get_controller(GroupContext &ctx, int attribute, GroupIndex &index, bool next, AttributeValue &out) {
  if (attribute < 1 || attribute > kColumns || !step_index(index, 1, next)) return false;
  const uint32_t controller = index.v[0];
  ControllerEntry entry;
  // A return of 0 means there is no such row, which is also how a walk with next ends after the
  // last controller.
  if (ctx.cache.get_controller_entry(controller, &entry) == 0) return false;
  const bool new_interface = entry.family == kFamilyNewInterface;

  switch (source_of(attribute, new_interface)) {
  case kNone: set_integer(out, attribute, controller); return true;
  case kArrays:
    set_text(out, attribute, array_information_text(read_array_maps(ctx.link, ctx.cache, controller)));
    return true;
  case kLogicalSums:
  case kPhysicalSums: {
    std::array<uint8_t, kStatSize> sums{};
    // Both kinds share one record layout size, so only the request code differs: 32 to 36 ask for
    // logical sums, 37 to 40 for physical ones.
    bool logical = attribute <= 36;
    if (!read_sums(ctx.link, logical ? proto::QRCIOC_GETCTLSYSDEVSTAT : proto::QRCIOC_GETCTLPHYSDEVSTAT, controller,
                   sums))
      return false;
    return statistics_sum_value(attribute, sums, out);
  }
  case kParameters: {
    std::vector<uint8_t> params(kParameterSize);
    NewInterfaceCommand c;
    c.controller = uint8_t(controller);
    c.sub_opcode = kGetControllerParameter;
    c.length = kParameterSize;
    if (new_interface_command(ctx.link, c, params.data()) != 0) return false;
    // Byte 5 is column 11 as it stands. Byte 6 is a shift code for column 14: 4 gives 512 << 3 =
    // 4096, and 0 gives 512.
    if (attribute == 11) set_integer(out, attribute, params[5]);
    else set_integer(out, attribute, block_shift_size(params[6], 512));
    return true;
  }
  case kEnclosure: {
    // Without enclosures the answer is 0 and no command is sent, so the column still has a value.
    if (entry.enclosures == 0) {
      set_integer(out, attribute, 0);
      return true;
    }
    std::vector<EnvElement> enclosures;
    if (!read_env_status(ctx.link, uint8_t(controller), kElementEnclosures, enclosures)) return false;
    set_integer(out, attribute, enclosure_type(enclosures, 1));
    return true;
  }
  case kInfo: {
    std::array<uint8_t, kInfoSize> info{};
    // Column 45 compares byte 159 with this same byte once the request has been answered.
    info[4] = uint8_t(controller);
    if (ctx.link.ipc_request(proto::QRCIOC_GET_CONTROLLER_INFO, info.data()) != 0) return false;
    return controller_info_value(attribute, info, out);
  }
  }
  // Every Source value returns inside the switch, so this line only satisfies the function's need
  // for a result.
  return false;
}

} // namespace agent
