/* The steps a test can make fail: one for each call of CFileCalls
 * (system/file_calls.h), by the one name that the tests' CFaultyFileCalls,
 * the store fuzzer and the fault shim preloaded into the program
 * (STUDENTDB_FAIL_STEP) all use. Plain C, for the shim.
 *
 * The open of the locked file to read it is a Duplicate of the lock's own
 * descriptor on POSIX and an OpenRead on Windows: both are "open", so that a
 * test fails the store's read the same way on both. A shared lock is
 * "lockshared", an exclusive one "lock".
 *
 *   STUDENTDB_FILE_CALL_STEPS(STEP) calls STEP(Id, "name") for each, in order. */
#ifndef STUDENTDB_TESTS_FILE_CALL_STEPS_H
#define STUDENTDB_TESTS_FILE_CALL_STEPS_H

#define STUDENTDB_FILE_CALL_STEPS(STEP)  \
    STEP(Create, "create")               \
    STEP(Chmod, "chmod")                 \
    STEP(Write, "write")                 \
    STEP(Sync, "fsync")                  \
    STEP(Close, "close")                 \
    STEP(Rename, "rename")               \
    STEP(SyncDir, "syncdir")             \
    STEP(Unlink, "unlink")               \
    STEP(MakeDir, "mkdir")               \
    STEP(Stat, "stat")                   \
    STEP(OpenRead, "open")               \
    STEP(Fstat, "fstat")                 \
    STEP(Read, "read")                   \
    STEP(ReadLink, "readlink")           \
    STEP(Access, "access")               \
    STEP(OpenDir, "opendir")             \
    STEP(Lock, "lock")                   \
    STEP(LockShared, "lockshared")       \
    STEP(Chown, "chown")                 \
    STEP(OpenWrite, "openwrite")         \
    STEP(CreateNew, "createnew")         \
    STEP(Truncate, "truncate")           \
    STEP(DataSync, "datasync")           \
    STEP(Exchange, "exchange")           \
    STEP(ListDir, "listdir")             \
    STEP(CloseReadOnly, "closereadonly") \
    STEP(Seek, "seek")                   \
    STEP(OpenToLock, "opentolock")       \
    STEP(OpenLockFile, "openlockfile")   \
    STEP(IsSameFile, "issamefile")       \
    STEP(LinkStat, "linkstat")

#endif
