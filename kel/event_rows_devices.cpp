// Event definitions of physical disks, logical drives and storage paths
// (codes below 0x100), in table order.
#include "kel/event_table.h"
#include "kel/event_texts.h"

namespace {

// Causes and actions that several of these events share.
constexpr const char *kCauseBadBlocks =
    "Blocks could not be read or rebuilt during a rebuild or consistency check.";
// Rows 0x32 and 0x33 share this text and kActionCheckDiskState, because a change to offline and a
// change to hot spare have the same two possible triggers. Each cause stands on its own line,
// split by a newline, so the two read as alternatives and not as steps. Row 0x34, the change to
// rebuild, has its own text since a rebuild explains it.
constexpr const char *kCauseDiskStateChanged =
    "The state of the physical disk was changed by the user.\n"
    "The controller changed it after an error.";
// Rows 0xB and 0x8F use this constant. Row 0x86 repeats the same sentence as a literal, because it
// adds a second cause line and a pointer constant cannot be joined to a literal at compile time as
// two literals can. A change of wording here must be made in that row too.
constexpr const char *kCauseDriveLost =
    "More physical disks failed than the RAID level of the logical drive allows.";
// Serves 0x11 and 0x97, which report the end of one kind of operation under a disk code and a
// logical drive code. Both are informational and have kNone as their action.
constexpr const char *kCauseExpandDone = "Expand capacity finished.";
// Either line alone can explain 0x12 or 0x98. The second one, a configuration that was not
// written, is why the matching action asks for service before the logical drives are used and does
// not simply suggest another try.
constexpr const char *kCauseExpandError =
    "A physical disk failed during the expansion.\n"
    "The new configuration could not be written.";
// Start of the expansion sequence, for 0x10 and 0x96. The three expansion outcomes keep the same
// distance between their disk and logical drive codes: 0x10 to 0x96, 0x11 to 0x97 and 0x12 to 0x98
// are each 0x86 apart, which helps when checking that a pair stays in step.
constexpr const char *kCauseExpandStarted = "Expand capacity was started by the user.";
// Kept general on purpose of reuse: row 0x37 is about the offset and row 0x38 about the bus width,
// so the text says "transfer settings" and leaves the exact setting to the event title.
constexpr const char *kCauseNegotiation =
    "The physical disk agreed on other transfer settings than the configuration holds.";
// Two ways for a rebuild to begin without a user: a hot spare steps in, or a new disk is put in
// the place of the failed one. Rows 0x5 and 0x89 use it. A standby disk stepping in is reported by
// other codes and has its own text, kCauseStandbyRebuild.
constexpr const char *kCauseRebuildAuto =
    "A physical disk failed and a hot spare took its place.\n"
    "A failed physical disk was replaced.";
// Belongs to 0x8 and 0x8C. Both are warnings and not informational like a finished rebuild, since
// the logical drive is left without the redundancy that the rebuild was to bring back; hence the
// action to start again.
constexpr const char *kCauseRebuildCancelled = "The rebuild was cancelled by the user.";
// Used by 0x7 and 0x8B. Row 0x88 has the same sentence as the first of three literal lines,
// because a drive can also come online by being created or by a disk being made online, so that
// row cannot use this constant alone.
constexpr const char *kCauseRebuildDone = "The rebuild completed.";
// Covers 0x9 and 0x8D, where the rebuild stopped but neither the new disk nor the whole logical
// drive is known to be lost. Those two cases have codes and texts of their own:
// kCauseRebuildNewDiskFailed for 0xA and 0x8E, kCauseDriveLost for 0xB and 0x8F.
constexpr const char *kCauseRebuildError =
    "A physical disk of the logical drive reported errors during the rebuild.\n"
    "The data to rebuild from could not be read.";
// Counterpart of kCauseRebuildAuto for 0x6 and 0x8A. The two rebuild families run in parallel: 0x5
// to 0xB for disks match 0x89 to 0x8F for logical drives, each 0x84 higher. For example, 0x6 +
// 0x84 = 0x8A, and both rows take this cause and the same severity.
constexpr const char *kCauseRebuildManual = "A rebuild was started by the user.";
// Here the disk that receives the data is at fault, not the disks the data is read from. That
// difference decides the action in 0xA and 0x8E: only the new disk has to be exchanged before the
// rebuild is repeated.
constexpr const char *kCauseRebuildNewDiskFailed = "The physical disk being rebuilt failed.";
// Common to the active spare of 0x1A and the warm spare of 0x1B. The kind of spare appears in the
// title only, so the wording must stay true for both.
constexpr const char *kCauseSpareFound = "A physical disk set up as a spare was found.";
// Shared by 0x3D and 0xA2. It differs from kCauseRebuildAuto in naming a standby disk instead of a
// hot spare, and it has no line about a replaced disk, so the two constants are not
// interchangeable.
constexpr const char *kCauseStandbyRebuild =
    "A physical disk failed and a standby physical disk took its place.";
// Both 0xA0 and 0xA1 have this cause but not the same action. The RAID5/RAID3 row asks for a
// consistency check with restore before the data is verified; the RAID0+1/RAID1/RAID0/JBOD row
// asks for the verification alone. Merging their actions would drop that step or add it where it
// was left out.
constexpr const char *kCauseTemporaryOffline =
    "The physical disks of an array that went offline for a short time answer again.";
// For 0x13, 0x14 and 0x16, where the bus itself may be at fault, so cables and termination come
// before any disk is replaced. The last three lines equal kActionIfFrequent word for word; they
// are written out again because a pointer constant cannot take part in literal joining, so the two
// texts must be edited together.
constexpr const char *kActionCheckBus =
    "Check the SCSI cables and termination.\n"
    "If problem occurs frequently:\n"
    "-Replace the physical disk.\n"
    "-Contact your service representative.";
// Asks for a look and no more, as 0x32 and 0x33 may simply report what a user did. Telling the
// reader to replace the disk would be wrong advice in that case.
constexpr const char *kActionCheckDiskState = "Check the state of the physical disk.";
// Used where an operation on a logical drive ended early because of disk errors: 0x84, 0x93 and
// 0xB4. Those events do not name the disk, so the text points at all disks of the drive. The same
// sentence opens kActionRebuildError.
constexpr const char *kActionCheckDisks = "Check the physical disks of the logical drive.";
// Goes with 0x36 and 0x39, whose causes both list a disk without power. The order of the lines
// matters to the reader: checking power and cables first can save the replacement of a working
// disk.
constexpr const char *kActionDiskPower =
    "Check the power and cables of the physical disk.\n"
    "Replace the physical disk.";
// The word "before" carries the warning for 0x12 and 0x98: after a broken expansion the new
// configuration may not be on the disks, so the logical drives should not be used until service
// has looked at them.
constexpr const char *kActionExpandError =
    "Check the physical disks of the array.\n"
    "Contact your service representative before using the logical drives.";
// Advice for errors that can happen once without harm, in 0x3, 0x15, 0x17, 0x18 and 0x19. The
// first line ends in a colon and sets the condition; the lines that start with a hyphen apply only
// under it. Removing or moving the first line would turn them into unconditional advice to replace
// the disk.
constexpr const char *kActionIfFrequent =
    "If problem occurs frequently:\n"
    "-Replace the physical disk.\n"
    "-Contact your service representative.";
// Looks at both ends of a failed agreement in 0x37 and 0x38: a poor bus can force other settings,
// and the channel may be set to something the disk does not support. Nothing here asks for a new
// disk.
constexpr const char *kActionNegotiation =
    "Check the SCSI cables and termination.\n"
    "Check the transfer settings of the channel.";
// Steps in working order for 0x9 and 0x8D: find the failed disk, replace it, then rebuild. Service
// comes last, for the case that the source data itself cannot be read, which a new disk does not
// cure.
constexpr const char *kActionRebuildError =
    "Check the physical disks of the logical drive.\n"
    "Replace a failed physical disk and start the rebuild again.\n"
    "Contact your service representative.";
// The most shared action of this table: 0xC, the run from 0x21 to 0x31 and 0x85 use it, all of
// them kSerious. An edit here therefore changes the advice for each of those failures at once. The
// plural "logical drives" is meant, as one disk can hold parts of several of them.
constexpr const char *kActionReplaceDisk =
    "Replace the physical disk.\n"
    "Rebuild the logical drives that used it.\n"
    "Contact your service representative.";
// Narrower than kActionRebuildError, since 0xA and 0x8E already tell which disk failed. There is
// nothing to search for, so the check of the other disks is left out.
constexpr const char *kActionReplaceNewDisk = "Replace the new physical disk.\nStart the rebuild again.";
// The condition at the end is part of the advice in 0x8 and 0x8C. A critical drive, as reported by
// 0x87, has lost a disk but can still be rebuilt; once more disks fail than the RAID level allows,
// this no longer helps and kActionRestoreDrive applies.
constexpr const char *kActionRestartRebuild = "Start the rebuild again while the logical drive is critical.";
// Fits events in which single blocks are lost while the logical drive remains: 0x99, 0x9C, 0x9E
// and 0x9F. It asks for the affected blocks only, unlike kActionRestoreDrive, which restores
// everything.
constexpr const char *kActionRestoreBlocks = "Restore the data of the affected blocks from backup.";
// Last resort for 0xB, 0x86 and 0x8F, when a rebuild has no source left. Each line depends on the
// one before: the drive cannot be created without working disks, and the backup needs a drive to
// be written to. Creating the drive again gives up its old content.
constexpr const char *kActionRestoreDrive =
    "Replace the failed physical disks.\n"
    "Create the logical drive again.\n"
    "Restore its data from backup.";

// Rows are positional: a number, the event code, title, severity, cause, action. Codes rise
// strictly, with gaps such as 0x44 to 0x5F, so a new row goes in by its code. Titles are no key:
// 0x9 and 0x8D are both "Rebuild stopped with error." The first number does not follow from the
// code either; 0x9D has 3 among rows with 2. Neighbouring literals join, so in row 0xE the comma
// after "stopped answering." is what separates cause from action; without it both would become one
// cause and the last field would get no initializer.
constexpr EventDefinition kRows[] = {
    {1, 0x1, "A physical disk has been placed online.", kInformation,
     "Rebuild completed.\n"
     "Physical disk was configured.\n"
     "Manual on-line was done.",
     kNone},
    {1, 0x2, "A physical disk has been added as hot spare.", kInformation,
     "A physical disk was made a hot spare by the user.\n"
     "A replaced physical disk became a hot spare.",
     kNone},
    {1, 0x3, " Physical disk error found.", kWarning,
     "A bad sector was found on the physical disk.\n"
     "Mechanical failure on the physical disk.\n"
     "Host SCSI device detected illegal instruction.\n"
     "Target device generated unknown phase sequence.",
     kActionIfFrequent},
    {1, 0x4, "Physical disk PFA condition found; this disk may fail soon.", kWarning,
     "Physical disk predicted some future failure.\n"
     "External RAID logical device may have become critical.",
     kActionEnclosureManual},
    {1, 0x5, "An automatic rebuild has started.", kInformation,
     kCauseRebuildAuto, kNone},
    {1, 0x6, "A rebuild has started.", kInformation,
     kCauseRebuildManual, kNone},
    {1, 0x7, "Rebuild is over.", kInformation,
     kCauseRebuildDone, kNone},
    {1, 0x8, "Rebuild is cancelled.", kWarning,
     kCauseRebuildCancelled, kActionRestartRebuild},
    {1, 0x9, "Rebuild stopped with error.", kError,
     kCauseRebuildError, kActionRebuildError},
    {1, 0xA, "Rebuild stopped with error. New physical disk failed.", kError,
     kCauseRebuildNewDiskFailed, kActionReplaceNewDisk},
    {1, 0xB, "Rebuild stopped because logical drive failed.", kError,
     kCauseDriveLost, kActionRestoreDrive},
    {1, 0xC, "A physical disk has failed.", kSerious,
     "The physical disk failed.\n"
     "The physical disk was removed.\n"
     "The physical disk was set to failed by the user.",
     kActionReplaceDisk},
    {1, 0xD, "A new physical disk has been found.", kInformation,
     "A physical disk was inserted.\n"
     "A device scan found the physical disk.",
     kNone},
    {1, 0xE, "A physical disk has been removed.", kInformation,
     "The physical disk was removed.\n"
     "The physical disk stopped answering.",
     "Put the physical disk back if it was removed by mistake.\n"
     "Replace the physical disk."},
    {1, 0xF, "A previously configured physical disk is now available.", kInformation,
     "A physical disk of an earlier configuration is no longer in use.",
     "Configure the physical disk.\n"
     "Make it a hot spare."},
    {1, 0x10, "Expand Capacity Started.", kInformation,
     kCauseExpandStarted, kNone},
    {1, 0x11, "Expand Capacity Completed.", kInformation,
     kCauseExpandDone, kNone},
    {1, 0x12, "Expand Capacity Stopped with error.", kError,
     kCauseExpandError, kActionExpandError},
    {1, 0x13, "SCSI command timeout on physical device.", kWarning,
     "The physical disk did not finish a command in time.\n"
     "The SCSI cable or termination is faulty.",
     kActionCheckBus},
    {1, 0x14, "SCSI command abort on physical disk.", kCritical,
     "The controller aborted a command that the physical disk did not finish.", kActionCheckBus},
    {1, 0x15, "SCSI command retried on physical disk.", kWarning,
     "A command to the physical disk failed and was sent again.", kActionIfFrequent},
    {1, 0x16, "Parity error found.", kWarning,
     "A parity error was found on the SCSI bus.\n"
     "The SCSI cable or termination is faulty.",
     kActionCheckBus},
    {1, 0x17, "Soft error found.", kWarning,
     "The physical disk recovered from an error on its own.", kActionIfFrequent},
    {1, 0x18, "Misc error found.", kWarning,
     "The physical disk reported an error of no known kind.", kActionIfFrequent},
    {1, 0x19, "SCSI device reset.", kInformation,
     "The controller reset the device after a command timed out.\n"
     "The SCSI bus was reset.",
     kActionIfFrequent},
    {1, 0x1A, "Active spare found.", kInformation,
     kCauseSpareFound, kNone},
    {1, 0x1B, "Warm spare found.", kInformation,
     kCauseSpareFound, kNone},
    {1, 0x1C, "Request Sense Data available.", kError,
     kCauseRequestSense, kActionRequestSense},
    {1, 0x1D, "Initialization started.", kInformation,
     "Initialization was started by the user.", kNone},
    {1, 0x1E, "Initialization completed.", kInformation,
     "The initialization completed.", kNone},
    {1, 0x1F, "Initialization failed.", kWarning,
     "The physical disk reported an error during the initialization.",
     "Replace the physical disk.\n"
     "Start the initialization again."},
    {1, 0x20, "Initialization canceled.", kSerious,
     "The initialization was cancelled by the user.", "Start the initialization again before using the physical disk."},
    {1, 0x21, "A physical disk failed because write recovery failed.", kSerious,
     "Data could not be written back to the physical disk after an error.", kActionReplaceDisk},
    {1, 0x22, "A physical disk failed because SCSI bus reset failed.", kSerious,
     "The physical disk did not recover after a SCSI bus reset.", kActionReplaceDisk},
    {1, 0x23, "A physical disk failed because double check condition occured.", kSerious,
     "The physical disk returned check condition twice for one command.", kActionReplaceDisk},
    {1, 0x24, "A physical disk failed because device is missing.", kSerious,
     "The physical disk no longer answers at its address.", kActionReplaceDisk},
    {1, 0x25, "A physical disk failed because of gross error on SCSI processor.", kSerious,
     "The SCSI processor reported a gross error for the physical disk.", kActionReplaceDisk},
    {1, 0x26, "A physical disk failed because of invalid tag.", kSerious,
     "The physical disk answered with a tag that no command used.", kActionReplaceDisk},
    {1, 0x27, "A physical disk failed because a command timed out.", kSerious,
     "A command to the physical disk timed out.", kActionReplaceDisk},
    {1, 0x28, "A physical disk failed because of the system reset.", kSerious,
     "The physical disk did not recover after a system reset.", kActionReplaceDisk},
    {1, 0x29, "A physical disk failed because of busy status or parity error.", kSerious,
     "The physical disk kept answering busy.\n"
     "The SCSI bus reported a parity error.",
     kActionReplaceDisk},
    {1, 0x2A, "A physical disk set to failed state by host.", kSerious,
     "The physical disk was set to failed by the user.", kActionReplaceDisk},
    {1, 0x2B, "A physical disk failed because access to the device met with a selection time out.", kSerious,
     "The physical disk did not answer its selection.\n"
     "The physical disk has no power.",
     kActionReplaceDisk},
    {1, 0x2C, "A physical disk failed because of a sequence error in the SCSI bus phase handling.", kSerious,
     "The physical disk broke the SCSI bus phase sequence.", kActionReplaceDisk},
    {1, 0x2D, "A physical disk failed because device returned an unknown status.", kSerious,
     "The physical disk returned a status that the controller does not know.", kActionReplaceDisk},
    {1, 0x2E, "A physical disk failed because device is not ready.", kSerious,
     "The physical disk reported that it is not ready.", kActionReplaceDisk},
    {1, 0x2F, "A physical disk failed because device was not found on start up.", kSerious,
     "The physical disk was not found when the controller started.", kActionReplaceDisk},
    {1, 0x30, "A physical disk failed because write operation of the 'Configuration On Disk' failed.", kSerious,
     "The configuration could not be written to the physical disk.", kActionReplaceDisk},
    {1, 0x31, "A physical disk failed because write operation of 'Bad Data Table' failed.", kSerious,
     "The bad data table could not be written to the physical disk.", kActionReplaceDisk},
    {1, 0x32, "Physical disk status changed to offline.", kWarning,
     kCauseDiskStateChanged, kActionCheckDiskState},
    {1, 0x33, "Physical disk status changed to hot spare.", kWarning,
     kCauseDiskStateChanged, kActionCheckDiskState},
    {1, 0x34, "Physical disk status changed to rebuild.", kWarning,
     "A rebuild of the physical disk started.", kNone},
    {1, 0x35, "Physical device ID did not match.", kWarning,
     "The physical disk at this address is not the one in the configuration.",
     "Put the original physical disk back.\n"
     "Configure the array again."},
    {1, 0x36, "Physical disk failed to start.", kWarning,
     "The physical disk did not spin up.\n"
     "The physical disk has no power.",
     kActionDiskPower},
    {1, 0x37, "Physical disk negotiated different offset than config.", kWarning,
     kCauseNegotiation, kActionNegotiation},
    {1, 0x38, "Physical disk negotiated different bus width than config.", kWarning,
     kCauseNegotiation, kActionNegotiation},
    {1, 0x39, "Physical disk missing on startup.", kSerious,
     "The physical disk was not found when the controller started.\n"
     "The physical disk has no power.",
     kActionDiskPower},
    {1, 0x3A, "Rebuild startup failed due to lower physical disk capacity.", kWarning,
     "The replacement physical disk is smaller than the failed one.",
     "Use a physical disk at least as large as the failed one."},
    {1, 0x3B, "Physical disk is switching from one channel to the other channel.", kWarning,
     "A channel to the physical disk failed and the other channel took over.",
     "Check the cables of the failed channel."},
    {1, 0x3C, "Temporary-Dead physical disk is automatically made online.", kError,
     "A physical disk that stopped answering for a short time answers again.", kActionConsistencyCheck},
    {1, 0x3D, "A standby rebuild has started.", kInformation,
     kCauseStandbyRebuild, kNone},
    {1, 0x3E, "Hot spare replaced with a smaller capacity physical disk.", kInformation,
     "A hot spare was replaced with a physical disk of lower capacity.",
     "Use a hot spare at least as large as the largest configured physical disk."},
    {12, 0x3F, "A storage access path has come online.", kInformation,
     "A host path to the storage started working.", kNone},
    {13, 0x40, "A storage access path has been lost.", kCritical,
     "A cable of the host path failed.\n"
     "A host adapter failed.",
     "Check the cables and host adapters of the path."},
    {14, 0x41, "A storage access path has shifted to the alternate path.", kWarning,
     "The primary path failed and the alternate path took over.",
     "Check the cables and host adapter of the primary path."},
    {14, 0x42, "A storage access path has shifted to the primary path.", kInformation,
     "The primary path works again.", kNone},
    {1, 0x43, "Physical Disk found on only one disk channel.", kError,
     "One of the two channels to the physical disk failed.", "Check the cables of both disk channels."},
    {7, 0x60, " Device loop ID conflict (soft addressing) detected.", kSerious,
     "Two devices on the fibre loop use the same loop ID.", kActionLoopId},
    {2, 0x80, "Consistency check is started.", kInformation,
     "A consistency check was started by the user.\n"
     "The controller started a consistency check.",
     kNone},
    {2, 0x81, "Consistency check is finished.", kInformation,
     "The consistency check completed.", kNone},
    {2, 0x82, "Consistency check is cancelled.", kWarning,
     "The consistency check was cancelled by the user.", "Run the consistency check again."},
    {2, 0x83, "Consistency check on logical drive error.", kError,
     "The consistency check found data that does not match its parity or mirror.", kActionCheckRestore},
    {2, 0x84, "Consistency check on logical drive failed.", kError,
     "The consistency check could not be completed.\n"
     "A physical disk reported errors.",
     kActionCheckDisks},
    {2, 0x85, "Consistency check failed due to physical disk failure.", kSerious,
     "A physical disk failed during the consistency check.", kActionReplaceDisk},
    {2, 0x86, "Logical drive has been made offline.", kSerious,
     "More physical disks failed than the RAID level of the logical drive allows.\n"
     "The logical drive was set offline by the user.",
     kActionRestoreDrive},
    {2, 0x87, "Logical drive is critical.", kError,
     "A physical disk of the logical drive failed.",
     "Replace the failed physical disk.\n"
     "The rebuild starts when a new physical disk takes its place."},
    {2, 0x88, "Logical drive has been placed online.", kInformation,
     "The rebuild completed.\n"
     "The logical drive was created.\n"
     "A failed physical disk was made online.",
     kNone},
    {2, 0x89, "An automatic rebuild has started on logical drive.", kInformation,
     kCauseRebuildAuto, kNone},
    {2, 0x8A, "A manual rebuild has started on logical drive.", kInformation,
     kCauseRebuildManual, kNone},
    {2, 0x8B, "Rebuild on logical drive is over.", kInformation,
     kCauseRebuildDone, kNone},
    {2, 0x8C, "Rebuild on logical drive is cancelled.", kWarning,
     kCauseRebuildCancelled, kActionRestartRebuild},
    {2, 0x8D, "Rebuild stopped with error.", kError,
     kCauseRebuildError, kActionRebuildError},
    {2, 0x8E, "Rebuild stopped with error. New physical disk failed.", kError,
     kCauseRebuildNewDiskFailed, kActionReplaceNewDisk},
    {2, 0x8F, "Rebuild stopped because logical drive failed.", kError,
     kCauseDriveLost, kActionRestoreDrive},
    {2, 0x90, "Logical drive initialization started.", kInformation,
     "Initialization of the logical drive was started by the user.", kNone},
    {2, 0x91, "Logical drive initialization done.", kInformation,
     "Initialization of the logical drive completed.", kNone},
    {2, 0x92, "Logical drive initialization cancelled.", kWarning,
     "Initialization of the logical drive was cancelled by the user.",
     "Initialize the logical drive again before using it."},
    {2, 0x93, "Logical drive initialization failed.", kError,
     "A physical disk reported errors during the initialization.", kActionCheckDisks},
    {2, 0x94, "A logical drive has been found.", kInformation,
     "A logical drive was found at start-up.\n"
     "A configuration was read from the physical disks.",
     kNone},
    {2, 0x95, "A logical drive has been deleted.", kInformation,
     "The logical drive was deleted by the user.", kNone},
    {2, 0x96, "Expand capacity started.", kInformation,
     kCauseExpandStarted, kNone},
    {2, 0x97, "Expand capacity completed.", kInformation,
     kCauseExpandDone, kNone},
    {2, 0x98, "Expand capacity stopped with error.", kError,
     kCauseExpandError, kActionExpandError},
    {2, 0x99, "Bad Blocks found.", kCritical,
     kCauseBadBlocks, kActionRestoreBlocks},
    {2, 0x9A, "Logical drive size changed.", kInformation,
     "The logical drive was expanded.", kNone},
    {2, 0x9B, "Logical drive type changed.", kInformation,
     "The RAID level of the logical drive was migrated.", kNone},
    {2, 0x9C, "Bad data blocks found. Possible data loss.", kSerious,
     kCauseBadBlocks, kActionRestoreBlocks},
    {3, 0x9D, "Logical drive LUN mapping has been written to config.", kWarning,
     "The LUN mapping of a logical drive was changed by the user.", kNone},
    {2, 0x9E, "Attempt to read data from block that is marked in Bad Data Table.", kSerious,
     "The host read a block that the bad data table holds.", kActionRestoreBlocks},
    {2, 0x9F, "Data for Disk Block has been lost due to Logical Drive problem.", kError,
     "A problem of the logical drive made a block unreadable.", kActionRestoreBlocks},
    {2, 0xA0,
     "Temporary-Offline RAID5/RAID3 array is available to the user again with the possibility of data loss in the "
     "array.",
     kError,
     kCauseTemporaryOffline,
     "Run a consistency check with restore.\n"
     "Verify the data on the logical drive."},
    {2, 0xA1, "Temporary-Offline RAID0+1/RAID1/RAID0/JBOD array is available to the user again.", kError,
     kCauseTemporaryOffline, "Verify the data on the logical drive."},
    {2, 0xA2, "A standby rebuild has started on a logical drive.", kInformation,
     kCauseStandbyRebuild, kNone},
    {2, 0xB0, "Logical drive background initialization started.", kInformation,
     "The controller started initializing the logical drive in the background.", kNone},
    {2, 0xB1, "Logical drive background initialization stopped.", kInformation,
     "The background initialization was stopped by the user.\n"
     "The logical drive was deleted.",
     "The background initialization starts again when the logical drive is idle."},
    {2, 0xB2, "Logical drive background initialization paused.", kInformation,
     "Host I/O paused the background initialization.", kNone},
    {2, 0xB3, "Logical drive background initialization restarted.", kInformation,
     "The background initialization resumed.", kNone},
    {2, 0xB4, "Logical drive background initialization failed.", kError,
     "A physical disk reported errors during the background initialization.", kActionCheckDisks},
    {2, 0xB5, "Logical drive background initialization completed.", kInformation,
     "The background initialization completed.", kNone},
    {2, 0xB6, "Low battery charge level. Logical drive may have lost data.", kWarning,
     "The battery charge was too low to keep the cached data.",
     "Check the battery backup unit.\n"
     "Run a consistency check on the logical drive."},
};

} // namespace

// Hands out a view of the table without copying a row; the length is taken from the array type, so
// an added row needs no change here. The view stays valid for the whole run because the array has
// static storage, and it can be used even while other files initialize their globals, since the
// constexpr array is complete before any code runs. The array's name is local to this file, so
// this function is the way to reach it from outside.
std::span<const EventDefinition> kelDeviceEventRows() { return kRows; }
