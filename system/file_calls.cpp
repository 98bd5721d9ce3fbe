#include "system/file_calls.h"

#include "io/write_all.h"
#include "system/os.h"

CFileCalls& CFileCalls::Default() {
    // Built on the first call, so even a store constructed during static initialisation finds it
    // ready.
    static CFileCalls real;
    return real;
}

CStatus WriteAllToFile(CFileCalls& calls, int fd, const void* data, size_t size) {
    const auto write = [&calls, fd](const char* bytes, size_t count, size_t* taken) {
        return calls.Write(fd, bytes, count, taken).systemCode();
    };
    const int code = io::WriteAllThroughCodedCall(write, static_cast<const char*>(data), size,
                                                  os::kInterrupted, os::kIoError);
    return code == 0 ? CStatus::Ok() : CStatus::SystemError(code);
}

// A member of the file's group may give it that group, though not its
// owner: the file then stays the group's to read and write, as it was.
CStatus KeepOwner(CFileCalls& calls, int fd, const CFileInfo& old) {
    const CStatus given = calls.Chown(fd, old.owner, old.group);
    if (!given.Is(os::kNotPermitted)) {
        return given;
    }
    const CStatus grouped = calls.Chown(fd, os::kKeepOwner, old.group);
    return grouped.Is(os::kNotPermitted) ? CStatus::Ok() : grouped;
}
