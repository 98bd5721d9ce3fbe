// The student record store: one fixed table of 100 records, kept equal to the
// student file. The store never touches the console.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/file_system.h"
#include "records/status.h"

// One student record. Its layout is the same in memory and in the student
// file: 132 bytes, no gaps, the age little-endian.
struct CStudent {
    char name[64];  // NUL-ended, at most 63 bytes
    int32_t age;
    char dept[64];  // NUL-ended, at most 63 bytes
};

static_assert(sizeof(CStudent) == 132, "a student record is 132 bytes");
static_assert(offsetof(CStudent, name) == 0);
static_assert(offsetof(CStudent, age) == 64);
static_assert(offsetof(CStudent, dept) == 68);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the record is stored as it lies in memory, so the age must be little-endian");

class CStudents {
public:
    static constexpr int16_t kCapacity = 100;

    // A name of the form "c:\NAME" is mapped to NAME in the program's data
    // folder (see records/data_path.h); any other name is used as it is.
    // The file is not touched. `fs` is the seam to the file system; the
    // default is the real one.
    explicit CStudents(const char* filename);
    CStudents(const char* filename, CFileSystem& fs);

    // From now on the student file is `path` itself, with no mapping, and a
    // save makes no folder for it: a save into a folder that does not exist
    // fails. For a path the user names. Returns false, leaving the name
    // empty so that every load and save fails, when `path` does not fit.
    bool UseFileAsGiven(const char* path);

    // What a save does when the file's folder is missing.
    CMissingFolder MissingFolder() const {
        return m_missingFolder;
    }

    // Replaces the table by the file's records (at most 100; a trailing part
    // record is dropped) and returns how many were loaded. Returns 0 and
    // leaves the table and the count exactly as they were when the file
    // cannot be opened.
    int16_t ReadRecords();

    // Replaces the student file by the whole table, atomically: afterwards
    // the file holds either the old contents or the new ones, never a mix.
    CStatus WriteRecords();

    // Each change below is saved at once. When the save fails the change is
    // undone in memory too, so the table always equals the file, and the
    // status says why. Texts longer than 63 bytes are cut to their first 63
    // bytes, back to the last whole UTF-8 character. Positions are 0-based
    // and must lie in 0 .. m_nMaxStudents - 1; the store does not check them.
    CStatus AddRecord(const char* name, int16_t age, const char* dept);  // Full() at 100
    CStatus EditRecord(int16_t pos, const char* name, int16_t age, const char* dept);
    CStatus DeleteRecord(int16_t pos);

    // Open to the screens for reading; only the operations above write them.
    char m_fileName[1024];
    int16_t m_nMaxStudents;  // records held now, 0 to 100
    CStudent m_studList[kCapacity];

private:
    CFileSystem* m_fs;
    CMissingFolder m_missingFolder;
};
