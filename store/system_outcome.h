// The system's outcome of a call in the store's terms, for the store's own
// files: the rooms above see only COutcome.
#pragma once

#include "store/outcome.h"
#include "system/status.h"

COutcome OutcomeOf(const CStatus& status);
