// A store on a file of numbered records (three unless told) in a fresh
// folder, reached through a file system that fails only where the test
// tells it to: where most failure tests start.
//
//   CFaultyStore s;
//   ASSERT_EQ(s.store.ReadRecords(), 3);
//   s.fs.FailAt(CFaultyFileCalls::kSync, ENOSPC);
#pragma once

#include <string>

#include "faulty_file_calls.h"
#include "store/students.h"
#include "store_test_support.h"

struct CFaultyStore {
    // The store only names its file until it reads it.
    explicit CFaultyStore(int records = 3) {
        WriteFile(path, NumberedRecords(records));
    }

    CTempDir dir;
    const std::string path = dir / "students.bin";
    CFaultyFileCalls fs;
    CStudents store{path.c_str(), fs};
};
