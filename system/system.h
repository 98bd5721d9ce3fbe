// The system room's one header for the store: the file-system seam that
// every file call goes through (and tests fail at will), the student file's lock,
// the data path, the outcome of a call (CStatus) and the few other things
// the store asks of the operating system (os::).
#pragma once

#include "system/data_path.h"      // IWYU pragma: export
#include "system/file_identity.h"  // IWYU pragma: export
#include "system/file_lock.h"      // IWYU pragma: export
#include "system/file_system.h"    // IWYU pragma: export
#include "system/os.h"             // IWYU pragma: export
#include "system/status.h"         // IWYU pragma: export
