// The store's one header for the code above it: the record table on the
// student file (CStudents, with its locked changes, their COutcome and its
// words), the terms its loads take the lock on (how they wait for it and
// whom they tell: CLockWait; what a missing folder means), the reader that
// other tools read the file through, and where the file lives. Nothing of
// the system room comes with it: the lock, the save and the spare file
// behind them are the system's seam, which only the store's .cpp files see.
#pragma once

#include "lock_terms/lock_terms.h"      // IWYU pragma: export
#include "store/outcome.h"              // IWYU pragma: export
#include "store/student_file_reader.h"  // IWYU pragma: export
#include "store/students.h"             // IWYU pragma: export
