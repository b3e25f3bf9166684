/*
 * Routes dialog requests to the function set in entries, or to the openers that were in use
 * before. Every override but StartAssistant, which has no entry, tests its own entry and falls
 * through to previous_ when that is empty. previous_ stays null until InstallAdminOpeners runs, so
 * the object must be obtained from there before a request can fall through.
 */
#include "clients/san/admin/admin_openers.h"

namespace san {

QWidget *AdminOpeners::OpenLongOpStatus(QWidget *parent) {
  return entries.long_op_status ? entries.long_op_status(parent) : previous_->OpenLongOpStatus(parent);
}
QWidget *AdminOpeners::OpenInitStatus(QWidget *parent, int mode) {
  return entries.init_status ? entries.init_status(parent, mode) : previous_->OpenInitStatus(parent, mode);
}
void AdminOpeners::RunLongOpStatus(QWidget *parent) {
  if (entries.run_long_op_status) entries.run_long_op_status(parent);
  else previous_->RunLongOpStatus(parent);
}
void AdminOpeners::DeviceInfo(int channel, int target, int lun) {
  if (entries.device_info) entries.device_info(channel, target, lun);
  else previous_->DeviceInfo(channel, target, lun);
}
void AdminOpeners::DeviceSummary(int channel, int target, int lun, int display_kind) {
  if (entries.device_summary) entries.device_summary(channel, target, lun, display_kind);
  else previous_->DeviceSummary(channel, target, lun, display_kind);
}
void AdminOpeners::LogicalDriveInfo(int number) {
  if (entries.logical_drive_info) entries.logical_drive_info(number);
  else previous_->LogicalDriveInfo(number);
}
void AdminOpeners::EnclosureSheet() {
  if (entries.enclosure_sheet) entries.enclosure_sheet();
  else previous_->EnclosureSheet();
}
void AdminOpeners::StartAssistant() { previous_->StartAssistant(); }
void AdminOpeners::RunPhysicalDeviceOptions(QWidget *parent, int value) {
  if (entries.physical_device_options) entries.physical_device_options(parent, value);
  else previous_->RunPhysicalDeviceOptions(parent, value);
}

AdminOpeners &InstallAdminOpeners() {
  static AdminOpeners openers;
  // Without this test a repeated call would make the object its own previous_, and a request with
  // no entry would recurse without end.
  if (&Openers() != &openers) {
    openers.previous_ = &Openers();
    SetOpeners(&openers);
  }
  return openers;
}

} // namespace san
