// Event definitions of enclosures, power, controllers, the management
// server and firmware (codes from 0x100), in table order.
#include "kel/event_table.h"
#include "kel/event_texts.h"

namespace {

// Causes and actions that several of these events share.
constexpr const char *kCauseChannelFailed =
    "A disk channel of the controller failed.\n"
    "The cable or termination of the channel is faulty.";
// Serves 0x281, 0x283 and 0x285, so it covers fibre as well as SCSI. The failures are not treated
// alike: the fibre failure 0x284 has its own cause and action, and only 0x280 and 0x282 use
// kCauseChannelFailed. Keep the word "channel" free of any bus type here.
constexpr const char *kCauseChannelOnline = "The channel works again.";
// Stands behind both cold events. Row 0x153, below the working limit, is kError and 0x154, under
// the safe limit, is kSerious; the degree shows in title and severity while the causes stay the
// same.
constexpr const char *kCauseCold = "The enclosure is too cold.\nThe room is too cold.";
// Three codes, 0x187, 0x18B and 0x18E, carry this cause, and their rows are equal in everything
// but the code. They must remain separate rows, because each code needs an entry of its own to be
// found in the table.
constexpr const char *kCauseControllerGone = "The controller was removed.\nThe controller stopped answering.";
// Explains why a dump exists in 0x326 and 0x327. Both are informational: the event tells that a
// dump is waiting to be fetched, while the stop that produced it is described by
// kCauseFirmwareHalt in rows of far higher severity.
constexpr const char *kCauseDebugDump = "The controller stopped with an internal error and saved a debug dump.";
// True for the soft error of 0x19E and the hard error of 0x19F, as both titles say that the error
// was corrected. An error that could not be corrected would need another text.
constexpr const char *kCauseEccCorrected = "The controller corrected a memory error.";
// Written with "this element" so that one text fits the temperature sensor of 0x14F, the power
// supply of 0x150 and the fan of 0x151. What is lost is the report about the part, not the part
// itself, which is why these rows are informational and not failures.
constexpr const char *kCauseElementAccessLost = "The enclosure services device stopped reporting this element.";
// An empty position is a finding and not a fault, so 0x103 and 0x142 are informational. A fan that
// was there and has been taken out falls under kCauseFanFailed instead, whose second line names
// removal.
constexpr const char *kCauseFanAbsent = "The enclosure reports no fan at this position.";
// Used by three fan failure codes, 0x100, 0x102 and 0x140, which have the same title, severity and
// action. Removal is listed beside failure since either one leaves the enclosure with less
// cooling.
constexpr const char *kCauseFanFailed = "A fan of the enclosure failed.\nA fan was removed.";
// Closes the failure for 0x101 and 0x141. The two lines mirror the two in kCauseFanFailed: a fan
// that failed can recover, and one that was removed can be replaced. No action is left to take, so
// the rows have kNone.
constexpr const char *kCauseFanRestored = "The fan works again.\nThe fan was replaced.";
// One text for 0x380, 0x381, 0x390 and 0x3A0. The titles tell a hang, a breakpoint and two kinds
// of processor error apart, but the reader's situation is the same in each: the firmware no longer
// runs and the controller must be reset.
constexpr const char *kCauseFirmwareHalt = "The controller firmware stopped with an internal error.";
// For the upper heat level: 0x120 and 0x123 are kSerious and 0x146 is kCritical. Unlike kCauseWarm
// it states first that the enclosure is too hot, and it goes with the action that includes
// shutting the system down.
constexpr const char *kCauseOverheat = "The enclosure is too hot.\nA fan failed.\nThe room is too warm.";
// Without a sensor there is no temperature to judge, so 0x124 and 0x149 say nothing about heat and
// are informational. Their action refers to the enclosure manual and not to an installation step,
// which sets them apart from an absent fan or power supply.
constexpr const char *kCauseSensorAbsent = "The enclosure reports no temperature sensor at this position.";
// Same pattern as the absent fan, for 0x113 and 0x145: the enclosure answers and says that the
// position is empty. A supply that is present but gives no power belongs to kCauseSupplyFailed.
constexpr const char *kCauseSupplyAbsent = "The enclosure reports no power supply at this position.";
// The second line matters for 0x110, 0x112 and 0x143: a sound power supply also shows as failed
// when its mains feed is gone. kActionReplaceSupply follows from this by asking for the input
// power first.
constexpr const char *kCauseSupplyFailed =
    "A power supply of the enclosure failed.\n"
    "A power supply lost its input power.";
// For 0x111 and 0x144. "Works again" also covers input power that came back, so the text stays
// right for either cause of the failure before it.
constexpr const char *kCauseSupplyRestored = "The power supply works again.\nThe power supply was replaced.";
// Says "within its limits" without a direction, so that 0x122 and 0x148 can end a warm as well as
// a cold condition. Wording such as "cooled down" would be wrong after 0x153 or 0x154.
constexpr const char *kCauseTemperatureNormal = "The temperature is back within its limits.";
// The lower heat level, 0x121 and 0x147, both kWarning. It lists a blocked air flow, which
// kCauseOverheat does not, because at this stage the reader still has time to look for such a
// cause.
constexpr const char *kCauseWarm = "A fan failed.\nThe air flow is blocked.\nThe room is too warm.";
// Shared by 0x280 and 0x282. It names termination, which belongs to a SCSI bus, so the fibre
// failure 0x284 has an action of its own that speaks of fibre cables and the enclosures on the
// loop.
constexpr const char *kActionCheckChannel = "Check the cables and termination of the channel.";
// Begins with the connection because kCauseControllerGone allows for a controller that is merely
// out of reach. Row 0x184, where the controller is reported dead, goes further in its own text and
// asks for a reset and then a replacement.
constexpr const char *kActionControllerGone =
    "Check the controller and its connection.\n"
    "Contact your service representative.";
// Both sentences are also the first two of kActionOverheat. The shutdown is left out here, as the
// warnings 0x121 and 0x147 come before the temperature is dangerous. Change the shared sentences
// in both constants so that the advice does not differ between the levels.
constexpr const char *kActionCooling = "Check the fans and the air flow.\nLower the room temperature.";
// For 0x326 and 0x327, where the dump already exists. No reset is asked for, in contrast to
// kActionFirmwareHalt, because these events do not say that the controller is stopped now.
constexpr const char *kActionDebugDump = "Retrieve the debug dump and send it to your service representative.";
// A single corrected error needs no work, so the advice for 0x19E and 0x19F depends on how often
// it returns. The condition and the step are one sentence here, without the colon and hyphen
// layout used for longer lists.
constexpr const char *kActionEcc = "If problem occurs frequently, replace the controller memory.";
// Follows the fault to the device that reports and not to the fan, supply or sensor, since 0x14F,
// 0x150 and 0x151 only say that its reports stopped. Replacing the part named in the title would
// not bring the reports back.
constexpr const char *kActionEnclosureServices =
    "Check the enclosure services device.\n"
    "Refer to the enclosure manufacturer's service manual.";
// The reset stands first because the firmware has stopped and the controller has to run again
// before anything else is done with it. The dump is fetched next, so that service has it when
// called. Used by 0x380, 0x381, 0x390 and 0x3A0.
constexpr const char *kActionFirmwareHalt =
    "Reset the controller.\n"
    "Retrieve the debug dump.\n"
    "Contact your service representative.";
// The condition keeps the advice right for 0x103 and 0x142: some enclosures are meant to run with
// the position empty, and then there is nothing to do.
constexpr const char *kActionInstallFan = "Install a fan if the enclosure needs one here.";
// Conditional for the same reason as the fan text. In 0x113 and 0x145 an empty position may be
// normal, for example in an enclosure that is run with a single supply, so the reader must decide.
constexpr const char *kActionInstallSupply = "Install a power supply if the enclosure needs one here.";
// One remedy for all negotiation failures from 0x1B1 to 0x1B7. Each row's cause names what differs
// (jumpers, IDs, board types, disk channels, host ports, memory size, cache size), so this text
// can stay general; "model and setup" takes in both the hardware and the settings among them.
constexpr const char *kActionMatchedPair = "Use two controllers of the same model and setup.";
// The steps grow in severity, with the shutdown tied to a temperature that keeps rising. A new row
// should use this text only for the dangerous level, as 0x120, 0x123 and 0x146 do; a mere warning
// takes kActionCooling.
constexpr const char *kActionOverheat =
    "Check the fans and the air flow.\n"
    "Lower the room temperature.\n"
    "Shut the system down if the temperature keeps rising.";
// Fits 0x192, where a reconditioning was cancelled, and 0x1A0, where one is due. The battery is
// not said to be bad in either row, so no replacement is mentioned. Calibration is a separate
// cycle, and 0x199 has its own text for it.
constexpr const char *kActionRecondition = "Recondition the battery.";
// Answers a failed and a removed fan alike in 0x100, 0x102 and 0x140. The sentence about the
// service manual also appears in kActionEnclosureServices and, as a literal, in row 0x152; all of
// them should keep the same wording.
constexpr const char *kActionReplaceFan =
    "Replace the fan.\n"
    "Refer to the enclosure manufacturer's service manual.";
// Input power comes before the replacement because the cause lists its loss as one of two
// explanations. With the order reversed, a working supply could be exchanged while the mains fault
// remains.
constexpr const char *kActionReplaceSupply = "Check the input power.\nReplace the power supply.";
// The only step for 0x153 and 0x154, although the cause names the enclosure as well as the room:
// an enclosure is warmed through the air around it.
constexpr const char *kActionWarmUp = "Raise the room temperature.";

// Same field order as any EventDefinition row: number, code, title, severity, cause, action. Codes
// rise strictly from 0x100 with gaps, for instance 0x182 is followed by 0x184. The closing row
// 0xFFFF describes a code that the table does not hold, and its high value keeps it last, so new
// rows go in before it. A shared cause does not fix the severity: 0x280 is kWarning and 0x282 is
// kSerious with the same cause and action, so each row's severity has to be chosen separately.
constexpr EventDefinition kRows[] = {
    {8, 0x100, "Fan failure.", kSerious,
     kCauseFanFailed, kActionReplaceFan},
    {8, 0x101, "Fan has been restored.", kInformation,
     kCauseFanRestored, kNone},
    {4, 0x102, "Fan failure.", kSerious,
     kCauseFanFailed, kActionReplaceFan},
    {9, 0x103, "Storage cabinet fan is not present.", kInformation,
     kCauseFanAbsent, kActionInstallFan},
    {8, 0x110, "Power supply failure.", kSerious,
     kCauseSupplyFailed, kActionReplaceSupply},
    {8, 0x111, "Power supply has been restored.", kInformation,
     kCauseSupplyRestored, kNone},
    {5, 0x112, "Power supply failure.", kSerious,
     kCauseSupplyFailed, kActionReplaceSupply},
    {9, 0x113, "Storage cabinet power supply is not present.", kInformation,
     kCauseSupplyAbsent, kActionInstallSupply},
    {6, 0x120, "Over temperature. Temperature is above 70 degrees Celsius.", kSerious,
     kCauseOverheat, kActionOverheat},
    {8, 0x121, "Temperature is above 50 degrees Celsius.", kWarning,
     kCauseWarm, kActionCooling},
    {8, 0x122, "Normal temperature has been restored.", kInformation,
     kCauseTemperatureNormal, kNone},
    {6, 0x123, "Over temperature.", kSerious,
     kCauseOverheat, kActionOverheat},
    {9, 0x124, "Storage cabinet temperature sensor is not present.", kInformation,
     kCauseSensorAbsent, kActionEnclosureManual},
    {7, 0x130, "Storage Works enclosure reported failure state.", kSerious,
     "A component of the enclosure failed.", kActionEnclosureManual},
    {7, 0x131, "Storage Works enclosure reported critical state.", kWarning,
     "A component of the enclosure is in a critical state.", kActionEnclosureManual},
    {7, 0x132, "Storage Works enclosure reported normal state.", kInformation,
     "Every component of the enclosure works.", kNone},
    {3, 0x133, "Uninterruptible power supply disabled.", kInformation,
     "The uninterruptible power supply was switched off or disconnected.",
     "Check the uninterruptible power supply and its cable."},
    {3, 0x134, "Uninterruptible power supply ac failed.", kInformation,
     "The uninterruptible power supply lost its input power.", "Check the input power."},
    {3, 0x135, "Uninterruptible power supply battery low.", kWarning,
     "The battery of the uninterruptible power supply is low.",
     "Restore the input power.\n"
     "Shut the system down."},
    {3, 0x136, "Uninterruptible power supply failed.", kSerious,
     "The uninterruptible power supply failed.", "Replace the uninterruptible power supply."},
    {3, 0x137, "Uninterruptible power supply normal.", kInformation,
     "The uninterruptible power supply works.", kNone},
    {8, 0x140, "Fan failure.", kSerious,
     kCauseFanFailed, kActionReplaceFan},
    {8, 0x141, "Fan has been restored.", kInformation,
     kCauseFanRestored, kNone},
    {8, 0x142, "Fan is not present.", kInformation,
     kCauseFanAbsent, kActionInstallFan},
    {8, 0x143, "Power supply failure.", kSerious,
     kCauseSupplyFailed, kActionReplaceSupply},
    {8, 0x144, "Power supply has been restored.", kInformation,
     kCauseSupplyRestored, kNone},
    {8, 0x145, "Power supply is not present.", kInformation,
     kCauseSupplyAbsent, kActionInstallSupply},
    {8, 0x146, "Temperature is over safe limit. Failure imminent.", kCritical,
     kCauseOverheat, kActionOverheat},
    {8, 0x147, "Temperature is above working limit.", kWarning,
     kCauseWarm, kActionCooling},
    {8, 0x148, "Normal temperature has been restored.", kInformation,
     kCauseTemperatureNormal, kNone},
    {8, 0x149, "Temperature sensor is not present.", kInformation,
     kCauseSensorAbsent, kActionEnclosureManual},
    {9, 0x14A, "Enclosure access critical.", kWarning,
     "One of the paths to the enclosure failed.", "Check the cables to the enclosure."},
    {9, 0x14B, "Enclosure access has been restored.", kInformation,
     "Every path to the enclosure works again.", kNone},
    {8, 0x14C, "Enclosure access is offline.", kSerious,
     "The controller lost every path to the enclosure.\n"
     "The enclosure has no power.",
     "Check the cables and the power of the enclosure."},
    {9, 0x14D, "Enclosure soft addressing detected.", kSerious,
     "The enclosure took a loop ID of its own choice.", kActionLoopId},
    {3, 0x14E, "Enclosure services ready.", kInformation,
     "The enclosure services device answers.", kNone},
    {8, 0x14F, "Access to temperature sensor has been lost.", kInformation,
     kCauseElementAccessLost, kActionEnclosureServices},
    {8, 0x150, "Access to power supply status information has been lost.", kInformation,
     kCauseElementAccessLost, kActionEnclosureServices},
    {8, 0x151, "Access to fan status information has been lost.", kInformation,
     kCauseElementAccessLost, kActionEnclosureServices},
    {8, 0x152, "Physical disks in enclosure being spundown.", kSerious,
     "The enclosure spins its physical disks down after a critical condition.",
     "Correct the condition that the enclosure reported.\n"
     "Refer to the enclosure manufacturer's service manual."},
    {9, 0x153, "Temperature is below working limit.", kError,
     kCauseCold, kActionWarmUp},
    {9, 0x154, "Temperature is under safe limit. Failure imminent.", kSerious,
     kCauseCold, kActionWarmUp},
    {0, 0x180, "Array management server software started successfully.", kInformation,
     "The array management server started.", kNone},
    {3, 0x181, "Write back error.", kError,
     "The controller could not write cached data to a physical disk.",
     "Check the physical disks and logical drives.\n"
     "Restore the affected data from backup."},
    {3, 0x182,
     "Internal log structures getting full,PLEASE SHUTDOWN AND RESET THE SYSTEM IN THE NEAR FUTURE.", kWarning,
     "The internal log of the controller has little room left.", "Shut down and reset the system in the near future."},
    {3, 0x184, "Controller is dead. System is disconnecting from this controller.", kCritical,
     "The controller stopped answering.\n"
     "The controller failed.",
     "Reset the controller.\n"
     "Replace the controller.\n"
     "Contact your service representative."},
    {3, 0x185, "Controller has been reset.", kWarning,
     "The controller was reset by the host.\n"
     "The controller reset itself after an error.",
     kNone},
    {3, 0x186, "Controller is found.", kInformation,
     "The controller was found at start-up or by a scan.", kNone},
    {3, 0x187, "Controller is gone. System is disconnecting from this controller.", kCritical,
     kCauseControllerGone, kActionControllerGone},
    {3, 0x188, "Battery present.", kInformation,
     "A battery backup unit was found.", kNone},
    {3, 0x189, "Battery power low.", kWarning,
     "The battery backup unit is not fully charged.\n"
     "The battery is worn out.",
     "Let the battery charge.\n"
     "Replace the battery if it does not charge."},
    {3, 0x18A, "Battery power OK.", kInformation,
     "The battery backup unit is charged.", kNone},
    {3, 0x18B, "Controller is gone. System is disconnecting from this controller.", kCritical,
     kCauseControllerGone, kActionControllerGone},
    {3, 0x18C, "Controller powered on", kInformation,
     "The controller was powered on.", kNone},
    {3, 0x18D, "Controller is online.", kInformation,
     "The controller started working.", kNone},
    {3, 0x18E, "Controller is gone. System is disconnecting from this controller.", kCritical,
     kCauseControllerGone, kActionControllerGone},
    {3, 0x18F, "Controller's partner is gone, controller is in failover mode now.", kWarning,
     "The partner controller failed or was removed.\n"
     "This controller took over its logical drives.",
     "Replace the failed controller.\n"
     "Relinquish the partner controller to end the failover."},
    {3, 0x190, "Battery reconditioning is started.", kInformation,
     "Battery reconditioning was started.", kNone},
    {3, 0x191, "Battery reconditioning is finished.", kInformation,
     "Battery reconditioning completed.", kNone},
    {3, 0x192, "Battery reconditioning is canceled.", kInformation,
     "Battery reconditioning was cancelled.", kActionRecondition},
    {3, 0x193, "Installation aborted.", kSerious,
     "The configuration on the physical disks does not match the controller.\n"
     "Configured physical disks are missing or were moved.",
     "Check that every configured physical disk is present.\n"
     "Clear the installation abort state.\n"
     "Restore the configuration from a saved copy."},
    {1, 0x194, "Controller firmware mismatch.", kSerious,
     "The two controllers of the pair run different firmware.", "Load the same firmware on both controllers."},
    {3, 0x195, "Battery removed.", kWarning,
     "The battery backup unit was removed.", "Install the battery backup unit."},
    {3, 0x196, "WARM BOOT failed.", kSerious,
     "The controller could not restart without a power cycle.",
     "Power the system off and on.\n"
     "Contact your service representative."},
    {3, 0x197, "Battery calibration cycle started.", kInformation,
     "Battery calibration was started.", kNone},
    {3, 0x198, "Battery calibration cycle finished.", kInformation,
     "Battery calibration completed.", kNone},
    {3, 0x199, "Battery calibration cycle was cancelled.", kInformation,
     "Battery calibration was cancelled.", "Calibrate the battery again."},
    {3, 0x19A, "Battery is not present.", kInformation,
     "No battery backup unit was found.", kNone},
    {11, 0x19B, "Controller entered conservative cache mode.", kWarning,
     "A battery or partner controller problem made the controller write through its cache.",
     "Check the battery backup unit.\n"
     "Check the partner controller."},
    {3, 0x19C, "Controller entered normal cache mode.", kWarning,
     "The condition that forced conservative cache mode ended.", kNone},
    {3, 0x19D, "Controller device start complete.", kWarning,
     "The controller finished starting its physical disks.", kNone},
    {3, 0x19E, "Soft ECC error corrected.", kWarning,
     kCauseEccCorrected, kActionEcc},
    {1, 0x19F, "Hard ECC error corrected.", kWarning,
     kCauseEccCorrected, kActionEcc},
    {3, 0x1A0, "Battery recondition suggested.", kInformation,
     "The battery was not reconditioned for a long time.", kActionRecondition},
    {3, 0x1A1, "Controller's partner has been removed.", kWarning,
     "The partner controller was removed.", "Insert a replacement controller."},
    {3, 0x1A2, "BBU out of service. ", kError,
     "The battery backup unit failed.\n"
     "The battery is too weak to keep the cache.",
     "Replace the battery backup unit."},
    {11, 0x1A3, "Updated partner's status.", kWarning,
     "The controller changed the recorded state of its partner.", kNone},
    {3, 0x1A4, "Relinquished partner.", kWarning,
     "Control was given back to the partner controller.", kNone},
    {3, 0x1A5, "Inserted partner.", kWarning,
     "A partner controller was inserted.", "Relinquish the partner controller to bring it into service."},
    {3, 0x1A6, "Dual controllers enabled.", kWarning,
     "Both controllers of the pair are working.", kNone},
    {11, 0x1A7, "Disabled partner.", kWarning,
     "The partner controller was killed on request.\n"
     "The partner controller was killed after an error.",
     "Replace the partner controller.\n"
     "Relinquish the partner controller."},
    {3, 0x1A8, "Dual controllers entered nexus.", kWarning,
     "The two controllers of the pair agreed on their roles.", kNone},
    {3, 0x1A9, "Controller boot ROM image needs to be reloaded.", kSerious,
     "The boot image of the controller is damaged.", "Load the controller firmware again."},
    {3, 0x1AA, "Controller is using default non-unique world-wide name.", kCritical,
     "The controller has no world-wide name of its own.",
     "Set the world-wide name of the controller.\n"
     "Contact your service representative."},
    {3, 0x1AB, "Mirror Race recovery failed. ", kError,
     "Writes in progress when the controller stopped could not be completed.", kActionCheckRestore},
    {3, 0x1AC, "Mirror Race on critical logical drive. ", kCritical,
     "Writes were in progress on a critical logical drive when the controller stopped.",
     "Replace the failed physical disk.\n"
     "Verify the data on the logical drive."},
    {0, 0x1AD, "Controller connected to cluster.", kInformation,
     "The controller joined a cluster.", kNone},
    {0, 0x1AE, "Controller disconnected from cluster.", kInformation,
     "The controller left its cluster.", kNone},
    {2, 0x1AF, "Controller improperly shutdown! Data may have been lost.", kWarning,
     "The system lost power or was reset while cached data waited to be written.", kActionConsistencyCheck},
    {3, 0x1B0, "Dual-active automatic flash of replacement controller. ", kInformation,
     "The replacement controller was loaded with its partner's firmware.", kNone},
    {3, 0x1B1, "Dual-active negotiation failed jumpers. ", kError,
     "The jumpers of the two controllers differ.", kActionMatchedPair},
    {3, 0x1B2, "Dual-active negotiation failed IDs. ", kError,
     "The IDs of the two controllers differ.", kActionMatchedPair},
    {3, 0x1B3, "Dual-active negotiation failed board types. ", kError,
     "The board types of the two controllers differ.", kActionMatchedPair},
    {3, 0x1B4, "Dual-active negotiation failed disk channels. ", kError,
     "The disk channels of the two controllers differ.", kActionMatchedPair},
    {3, 0x1B5, "Dual-active negotiation failed host ports. ", kError,
     "The host ports of the two controllers differ.", kActionMatchedPair},
    {3, 0x1B6, "Dual-active negotiation failed memory size. ", kError,
     "The memory sizes of the two controllers differ.", kActionMatchedPair},
    {3, 0x1B7, "Dual-active negotiation failed cache memory size. ", kError,
     "The cache memory sizes of the two controllers differ.", kActionMatchedPair},
    {0, 0x200, "System started.", kInformation,
     "The system started.", kNone},
    {0, 0x201, "Size table full.", kInformation,
     "The table of drive sizes of the controller is full.", kNone},
    {0, 0x202, "User logged in.", kInformation,
     "A user signed on.", kNone},
    {0, 0x203, "User logged out.", kInformation,
     "A user signed off.", kNone},
    {0, 0x204, "Server alive.", kInformation,
     "The server answers.", kNone},
    {0, 0x205, "Lost connection to server, or server is down.", kSerious,
     "The server stopped.\n"
     "The network failed.",
     "Check the server and the network."},
    {11, 0x206, "Automatic reboot count has changed.", kInformation,
     "The controller restarted itself.", "If the count keeps rising, contact your service representative."},
    {7, 0x280, "Channel Failed.", kWarning,
     kCauseChannelFailed, kActionCheckChannel},
    {7, 0x281, "Channel Online.", kWarning,
     kCauseChannelOnline, kNone},
    {7, 0x282, "Back end SCSI bus dead.", kSerious,
     kCauseChannelFailed, kActionCheckChannel},
    {7, 0x283, "Back end SCSI bus alive.", kInformation,
     kCauseChannelOnline, kNone},
    {7, 0x284, "Back end fibre dead.", kSerious,
     "The fibre loop to the physical disks failed.", "Check the fibre cables and the enclosures on the loop."},
    {7, 0x285, "Back end fibre alive.", kInformation,
     kCauseChannelOnline, kNone},
    {3, 0x2BC, "Event log empty.", kWarning,
     "The event log of the controller holds no entries.", kNone},
    {3, 0x2BD, "Event log entries lost.", kWarning,
     "Events came faster than they were read.", "Check the state of the controller and its devices."},
    {1, 0x2BE, "Request Sense", kWarning,
     kCauseRequestSense, kActionRequestSense},
    {7, 0x2BF, "Set real time clock.", kWarning,
     "The clock of the controller was set.", kNone},
    {3, 0x320, "New configuration received.", kWarning,
     "A new configuration was written to the controller.", kNone},
    {3, 0x321, "Configuration cleared.", kWarning,
     "The configuration of the controller was cleared.", kNone},
    {3, 0x322, "Configuration invalid.", kWarning,
     "The configuration held by the controller is damaged.", "Restore the configuration from a saved copy."},
    {3, 0x323, "Configuration on disk access error.", kWarning,
     "The configuration on the physical disks could not be read or written.",
     "Check the physical disks.\n"
     "Restore the configuration from a saved copy."},
    {3, 0x324, "Configuration on disk converted.", kWarning,
     "The configuration on the physical disks was converted for the current firmware.", kNone},
    {3, 0x325, "Configuration on disk import failed.", kWarning,
     "The configuration found on the physical disks could not be taken over.",
     "Check that the physical disks come from one configuration.\n"
     "Restore the configuration from a saved copy."},
    {10, 0x326, "A debug dump exists on this system.", kInformation,
     kCauseDebugDump, kActionDebugDump},
    {10, 0x327, "A debug dump exists on this system.", kInformation,
     kCauseDebugDump, kActionDebugDump},
    {0, 0x380, "Internal controller hung.", kSerious,
     kCauseFirmwareHalt, kActionFirmwareHalt},
    {0, 0x381, "Internal controller firmware breakpoint.", kSerious,
     kCauseFirmwareHalt, kActionFirmwareHalt},
    {0, 0x390, "Internal controller i960 processor error.", kSerious,
     kCauseFirmwareHalt, kActionFirmwareHalt},
    {0, 0x3A0, "Internal controller Strong-ARM processor error.", kSerious,
     kCauseFirmwareHalt, kActionFirmwareHalt},
    {0, 0xFFFF, "Event undefined", kCritical,
     "The controller reported an event code that this table does not hold.", "Contact your service representative."},
};

} // namespace

// Returns a read-only view of the rows above, valid for the whole run and sized by the array
// itself. The array may have the same name as the one behind kelDeviceEventRows because each sits
// in an unnamed namespace of its own file. The code ranges do not meet: the device rows end at
// 0xB6 and these begin at 0x100, so reading the device rows first and these second gives one
// ascending sequence without duplicates. A row placed in the wrong table would break that.
std::span<const EventDefinition> kelSubsystemEventRows() { return kRows; }
