/*
 * Loads an older configuration file into the engine, compares its drives with those of the
 * controller and, if they fit, starts the wizard on it. The reader fills the engine's own tables,
 * which the drive check then reads back, so a rejected file still leaves its contents there.
 * Stripe sizes are worked out last, from the file's parameter and information bytes, and stored
 * for the wizard before it is opened.
 */
#include "clients/san/files/old_config_open.h"

#include <memory>

#include "clients/san/link/controller_description.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/files/old_config_file.h"
#include "clients/san/link/server_connection.h"

namespace san {
namespace {

constexpr char kCannotOpen[] = "Could not open this file";
constexpr char kIncompatible[] =
    "This file is incompatible with the current controller hardware. The file can be edited and saved, but "
    "configuration can not be applied to the selected controller.";

// Controller information bytes: firmware minor and major number, controller type.
constexpr size_t kInfoFirmwareMinor = 28, kInfoFirmwareMajor = 29, kInfoControllerType = 109;
// Controller parameter bytes: the stripe-size code and the two stripe factors.
constexpr size_t kParamStripeCode = 6, kParamSavedFactor = 10, kParamControllerFactor = 11;
// Turns a block count into MB at 2048 blocks each: 8192000 >> 11 is 4000.
constexpr int kMbShift = 11;

// The device is a drive of the controller that no configuration describes.
bool Unconfigured(const ConfigEngine &engine, const ConfigModel &as_read, uint16_t device) {
  // The range test comes first because the index is used on both device tables.
  return device < kMaxDevices && engine.ControllerDevices()[device].present && !as_read.devices[device].present &&
         as_read.devices[device].state == kDeviceDead;
}

bool FitsController(ConfigEngine &engine, const OldGroupSizes &sizes) {
  const ConfigModel &as_read = engine.AsReadModel();
  const DriveGroupList &groups = engine.DriveGroups();
  for (size_t g = 0; g < groups.size() && groups[g].count != 0; ++g)
    for (size_t k = 0; k < groups[g].count && k + 1 < kMaxGroupDrives; ++k) {
      const uint16_t device = groups[g].devices[k];
      // Sizes are offset by one from devices, since entry 0 belongs to the count token: drive k =
      // 0 is compared with sizes[g][1]. The shift drops any part of an MB before the comparison.
      if (!Unconfigured(engine, as_read, device) ||
          engine.ControllerDevices()[device].size >> kMbShift != sizes[g][k + 1])
        return false;
    }
  const SpareList &spares = engine.Spares();
  for (size_t i = 0; i < spares.count && i < spares.devices.size(); ++i)
    if (!Unconfigured(engine, as_read, spares.devices[i])) return false;
  return true;
}

} // namespace

int OpenOlderConfiguration(CServerConnection &connection, ConfigEngine &engine, std::FILE *file) {
  ClientContext &context = connection.Context();
  auto box = [&](const char *text) {
    if (!context.interaction) return;
    plat::BoxRequest request;
    request.text = text;
    context.interaction->ShowBox(request);
  };
  // The reader clears the drive groups and logical drives itself but not the spares; without this
  // a file with no spare line would keep the previous ones.
  engine.Spares() = SpareList{};
  bool placeholder = false;
  std::array<uint8_t, 64> parameters{};
  std::array<uint8_t, 256> information{};
  auto sizes = std::make_unique<OldGroupSizes>();
  // A file that ends before its controller data reads as 0 with placeholder false, so both results
  // have to be tested.
  if (ReadOldConfigurationFile(engine, file, placeholder, parameters, information, *sizes) != 0 || !placeholder) {
    box(kCannotOpen);
    return kOldOpenUnreadable;
  }
  if (!FitsController(engine, *sizes)) {
    box(kIncompatible);
    return kOldOpenIncompatible;
  }

  // The stripe sizes the pages and the commit share; the engine's
  // stripe-size change reads the controller's and the file's parameters.
  ControllerDescription &description = TheControllerDescription();
  const uint8_t major = information[kInfoFirmwareMajor], minor = information[kInfoFirmwareMinor];
  const uint8_t type = information[kInfoControllerType];
  const uint32_t code = parameters[kParamStripeCode];
  // Firmware 2.59 takes the first branch and 2.60 the second, unless the type is within 98 to 109.
  if (major < 2 || (major == 2 && minor < 60) || (type >= 98 && type <= 109)) {
    description.ControllerStripeSize = description.SavedStripeSize = code * 8;
  } else {
    // Multiplying before the integer division keeps odd codes exact for longer: factor 16 with
    // code 8 gives 64.
    description.ControllerStripeSize = parameters[kParamControllerFactor] * code / 2;
    description.SavedStripeSize = parameters[kParamSavedFactor] * code / 2;
  }
  WizardState &wizard = engine.Wizard();
  // The wizard state is filled before the callback runs, so the pages it opens find the file's
  // values in place.
  wizard.wizard_mode = kWizardOpenConfiguration;
  wizard.OpenedParameters = parameters;
  wizard.ControllerStripeSize = description.ControllerStripeSize;
  if (context.open_configuration_wizard)
    context.open_configuration_wizard(wizard.wizard_mode, parameters, description.ControllerStripeSize,
                                      description.SavedStripeSize);
  return kOldOpenStarted;
}

} // namespace san
