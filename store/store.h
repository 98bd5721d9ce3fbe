// The store's one header for the code above it: the record table on the
// student file (CStudents, with its locked changes, their COutcome and its
// words, and how they wait for the lock: CLockWait), the reader that other
// tools read the file through, and where the file lives (the data path).
// The save and the spare file behind them are the system room's seam.
#pragma once

#include "store/outcome.h"              // IWYU pragma: export
#include "store/student_file_reader.h"  // IWYU pragma: export
#include "store/students.h"             // IWYU pragma: export
#include "system/data_path.h"           // IWYU pragma: export
#include "system/file_lock.h"           // IWYU pragma: export
