// Export reads the student file under its lock and lets go before it
// writes a byte: a reader that never reads holds no other copy up.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "store/store.h"
#include "transfer/transfer.h"
#include "transfer_test_support.h"
#include "wait_seen.h"

namespace {

// Export to a reader that never reads (a pipe that fills): the file is read
// under the lock, which goes before the first byte is written, so a delete
// meanwhile goes ahead at once.
TEST(ExportLock, AReaderThatNeverReadsHoldsNoDeleteUp) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    // A table of long names, more than the pipe below holds, so that the
    // export stops in its writes.
    std::string table;
    for (int i = 0; i < CStudents::kCapacity; ++i)
        table += Record(std::string(60, 'n') + std::to_string(i), 20, std::string(60, 'd'));
    WriteFile(path, table);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    fcntl(out[1], F_SETPIPE_SZ, 4096);
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        FILE* stream = fdopen(out[1], "w");
        _exit(stream != nullptr &&
                      ExportRecords(path.c_str(), CExportFormat::kCsv, CCharset(), stream, stderr) == 0
                  ? 0
                  : 1);
    }
    ASSERT_GT(child, 0);
    close(out[1]);
    // Its first bytes mean that the file was read whole and let go.
    char first = 0;
    ASSERT_EQ(read(out[0], &first, 1), 1);

    CWaitSeen seen;
    CStudents store(path.c_str());
    store.SetLockWait(seen.ShortWait());
    ASSERT_EQ(store.ReadRecords(), CStudents::kCapacity);
    const COutcome deleted = store.DeleteRecord(0);
    EXPECT_TRUE(deleted.ok()) << deleted.Reason();
    EXPECT_EQ(seen.shown, 0) << "the delete waited for the reader";
    EXPECT_EQ(ReadFile(path), table.substr(sizeof(CStudent)));
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the export did not wait for its reader";
    close(out[0]);  // the export meets a closed pipe and ends
    waitpid(child, &status, 0);
}

}  // namespace
