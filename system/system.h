// The system room's one header for the store: the file-system seam in the
// store's terms (the student file locked, read whole, replaced whole, and
// the leftovers of saves that died removed), the system calls beneath it
// (which tests fail at will), the data path, the outcome of a call
// (CStatus, with the platform's own code) and the few other things the
// store asks of the operating system (os::).
#pragma once

#include "system/data_path.h"    // IWYU pragma: export
#include "system/file_calls.h"   // IWYU pragma: export
#include "system/file_info.h"    // IWYU pragma: export
#include "system/file_lock.h"    // IWYU pragma: export
#include "system/file_system.h"  // IWYU pragma: export
#include "system/os.h"           // IWYU pragma: export
#include "system/status.h"       // IWYU pragma: export
