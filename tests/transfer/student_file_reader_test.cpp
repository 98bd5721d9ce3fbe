// The student file's reader: every whole record, read under the student
// file's lock, which it lets go before its first record is taken.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "store/student_file_reader.h"
#include "system/file_calls.h"
#include "transfer/outcome_text.h"
#include "transfer_test_support.h"

namespace {

// The real file system, noting at each read whether the student file's
// lock (its folder's, while there is no file) was held then, as a save
// would find it.
class CLockWatch : public CFileCalls {
public:
    CLockWatch(const std::string& dir, const std::string& file)
        : m_dir(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), m_file(file) {}
    ~CLockWatch() override {
        close(m_dir);
    }
    CLockWatch(const CLockWatch&) = delete;
    CLockWatch& operator=(const CLockWatch&) = delete;

    CStatus Read(int fd, void* data, size_t size, size_t* got) override {
        ++reads;
        unlockedReads += SaveCouldLock() ? 1 : 0;
        if (!CouldLock(LOCK_SH))
            ++readsKeepingReadersOut;
        return CFileCalls::Read(fd, data, size, got);
    }
    // Whether another copy's save could take the lock now.
    bool SaveCouldLock() const {
        return CouldLock(LOCK_EX);
    }

    int reads = 0;
    int unlockedReads = 0;
    int readsKeepingReadersOut = 0;  // the lock taken exclusive

private:
    bool CouldLock(int how) const {
        const int file = open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
        const int fd = file >= 0 ? file : m_dir;
        const bool could = flock(fd, how | LOCK_NB) == 0;
        flock(fd, LOCK_UN);
        if (file >= 0)
            close(file);
        return could;
    }

    int m_dir;
    std::string m_file;
};

// Every record the reader gives, in its bytes; twice, with a rewind between.
std::string TakeAll(CStudentFileReader& reader) {
    std::string taken;
    for (int pass = 0; pass < 2; ++pass) {
        CStudent record;
        while (reader.Next(&record))
            taken.append(reinterpret_cast<const char*>(&record), sizeof record);
        EXPECT_FALSE(reader.Failed()) << DescribeUnread(reader);
        EXPECT_TRUE(reader.Rewind());
    }
    return taken;
}

struct ReadCase {
    const char* what;
    bool exists;
    std::string file;
    std::string records;
};

TEST(StudentFileReader, ReadsTheFileWholeUnderTheLockAndLetsGoBeforeOpenReturns) {
    const std::vector<ReadCase> cases = {
        {"no file", false, "", ""},
        {"an empty file", true, "", ""},
        {"two records and a part one", true, NumberedRecords(2) + "part", NumberedRecords(2)},
        {"the table's 100", true, NumberedRecords(100), NumberedRecords(100)},
        {"101: one in the temporary copy", true, NumberedRecords(101), NumberedRecords(101)},
        {"1000 and a part one", true, NumberedRecords(1000) + "x", NumberedRecords(1000)},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        CTempDir dir;
        const std::string path = dir / "students.bin";
        if (c.exists)
            WriteFile(path, c.file);
        CLockWatch fs(dir.path(), path);
        CStudentFileReader reader(fs);
        ASSERT_TRUE(reader.Open(path.c_str())) << DescribeUnread(reader);
        EXPECT_EQ(fs.unlockedReads, 0) << "a read without the lock could meet a save";
        EXPECT_EQ(fs.readsKeepingReadersOut, 0) << "a reader kept other readers out";
        const int readsInOpen = fs.reads;
        EXPECT_TRUE(fs.SaveCouldLock()) << "the reader kept the lock after Open";
        EXPECT_EQ(TakeAll(reader), c.records + c.records);
        EXPECT_EQ(fs.reads, readsInOpen) << "a record was read from the file after Open";
    }
}

// A copy past the table's records that cannot be written (here: a file
// size limit) is given up, and the rest is read from the file itself, under
// the lock, as long as the reader lives.
TEST(StudentFileReader, WithNoTemporaryCopyTheRestIsReadUnderTheLock) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    WriteFile(path, NumberedRecords(130));
    CLockWatch fs(dir.path(), path);
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small = {1024, limit.rlim_max};
    void (*const before)(int) = signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    {
        CStudentFileReader reader(fs);
        const bool opened = reader.Open(path.c_str());
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        ASSERT_TRUE(opened) << DescribeUnread(reader);
        EXPECT_FALSE(fs.SaveCouldLock()) << "the rest of the file is read without the lock";
        EXPECT_EQ(TakeAll(reader), NumberedRecords(130) + NumberedRecords(130));
        EXPECT_EQ(fs.unlockedReads, 0);
    }
    signal(SIGXFSZ, before);
    EXPECT_TRUE(fs.SaveCouldLock()) << "the reader kept the lock after it went";
}

TEST(StudentFileReader, AReadErrorInOpenIsItsFailure) {
    CTempDir dir;
    mkdir((dir / "folder").c_str(), 0700);
    CStudentFileReader reader;
    EXPECT_FALSE(reader.Open((dir / "folder").c_str()));
    EXPECT_STREQ(DescribeUnread(reader), "Is a directory");
    CStudent record;
    EXPECT_FALSE(reader.Next(&record));
}

}  // namespace
