// The saves a failure must leave without a trace, and the check that it
// did: shared by the save failure tests of every system.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/students.h"
#include "store_test_support.h"
#include "system/os.h"

using Change = std::function<COutcome(CStudents&)>;

inline const std::vector<NamedChange> kChanges = StoreSaves();

// Makes a change that must fail with `errnum`, and checks that nothing
// changed: not the file, not the table, and no temporary file stays.
inline void ExpectFailedChange(CStudents& store, const Change& change, const std::string& dir,
                               const std::string& path, int errnum) {
    const std::string fileBefore = ReadFile(path);
    const bool existed = Exists(path);
    const CTableSnapshot tableBefore(store);

    COutcome status = change(store);
    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(status.Is(COutcome::CKind::kFull));
    EXPECT_EQ(status.systemCode(), errnum) << status.Reason();
    EXPECT_STREQ(status.Reason(), os::ErrorText(errnum));
    EXPECT_EQ(Exists(path), existed);
    EXPECT_EQ(ReadFile(path), fileBefore);
    EXPECT_TRUE(tableBefore == CTableSnapshot(store));
    EXPECT_EQ(LeftBehind(dir), std::vector<std::string>());
}
