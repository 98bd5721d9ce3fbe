// The floor under any crash-safe save of the student file: the least work a
// replace of a file with no header can do and still leave the old table or
// the new one after a crash. It saves a growing table the way a session of
// 100 adds does (1 record, then 2, ... then 100), and for each save does
// only this:
//   - write the whole table into a spare file beside the student file;
//   - fdatasync the spare, so its bytes are down before its name moves;
//   - swap the spare's name and the student file's with one
//     renameat2(RENAME_EXCHANGE);
//   - fsync the folder, so the swap is down before the save counts as done.
// Both files exist before the first save, and the folder stays open, so no
// save pays for allocating a new file or for freeing the old one's blocks.
//
// Usage: save_floor FOLDER [SAVES]   (FOLDER must exist; SAVES defaults to
// 100). It leaves students.bin in FOLDER, holding the last table, and
// removes the spare. Exits 1 with the failing step on standard error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "io/write_all.h"

namespace {

constexpr size_t kRecordSize = 132;
constexpr char kFileName[] = "students.bin";
constexpr char kSpareName[] = ".students.bin.spare";

[[noreturn]] void Fail(const char* step) {
    fprintf(stderr, "save_floor: %s: %s\n", step, strerror(errno));
    exit(1);
}

// A record as a session would add it: a name, an age and a department.
void FillRecord(char* record, int i) {
    memset(record, 0, kRecordSize);
    snprintf(record, 64, "Student%03d", i);
    const int age = 18 + i % 10;
    memcpy(record + 64, &age, sizeof age);
    snprintf(record + 68, 64, "Dept%d", i % 7);
}

// An empty file has no data to flush: the folder sync after both are made
// is what keeps them.
void MakeEmpty(int dir, const char* name) {
    int fd = openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || close(fd) != 0) {
        Fail("creating the files");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: save_floor FOLDER [SAVES]\n");
        return 2;
    }
    const int saves = argc == 3 ? atoi(argv[2]) : 100;
    if (saves < 1) {
        fprintf(stderr, "save_floor: SAVES must be a positive number\n");
        return 2;
    }
    int dir = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        Fail(argv[1]);
    }
    MakeEmpty(dir, kFileName);
    MakeEmpty(dir, kSpareName);
    if (fsync(dir) != 0) {
        Fail("syncing the folder");
    }

    std::vector<char> table(static_cast<size_t>(saves) * kRecordSize);
    for (int i = 1; i <= saves; ++i) {
        FillRecord(&table[static_cast<size_t>(i - 1) * kRecordSize], i);
        int fd = openat(dir, kSpareName, O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            Fail("opening the spare");
        }
        // The table only grows here, so the spare never needs shrinking;
        // each open writes it from its start.
        const auto writeSpare = [fd](const char* data, size_t size) {
            return write(fd, data, size);
        };
        if (!io::WriteAllThroughErrnoCall(writeSpare, table.data(), static_cast<size_t>(i) * kRecordSize)) {
            Fail("writing the spare");
        }
        if (fdatasync(fd) != 0) {
            Fail("fdatasync");
        }
        if (close(fd) != 0) {
            Fail("closing the spare");
        }
        if (renameat2(dir, kSpareName, dir, kFileName, RENAME_EXCHANGE) != 0) {
            Fail("renameat2(RENAME_EXCHANGE)");
        }
        if (fsync(dir) != 0) {
            Fail("syncing the folder");
        }
    }
    if (unlinkat(dir, kSpareName, 0) != 0) {
        Fail("removing the spare");
    }
    close(dir);
    return 0;
}
