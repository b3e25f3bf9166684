// The driver IPC library: everything a program of the suite needs to talk
// to kivdrvd and to name its numbers. It re-exports protocol/'s header
// codec, request codes, records and status codes, so a program includes
// this one header and links `vxllib` (single-threaded programs) or
// `vxllib_mt` (the thread-safe build).
#pragma once

#include "protocol/controller_models.h"
#include "protocol/event_codes.h"
#include "protocol/ioctl_header.h"
#include "protocol/qrc_codes.h"
#include "protocol/qrc_records.h"
#include "protocol/status.h"
#include "vxllib/vxl_controller.h"
#include "vxllib/vxl_debug.h"
#include "vxllib/vxl_events.h"
#include "vxllib/vxl_exchange.h"
#include "vxllib/vxl_getopt.h"
#include "vxllib/vxl_names.h"
#include "vxllib/vxl_socket.h"
#include "vxllib/vxl_support.h"
