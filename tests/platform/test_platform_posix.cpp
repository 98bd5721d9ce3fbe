/*
 * Gives the tests pipes, environment changes and temporary storage through thin, stateless
 * wrappers over POSIX calls.
 */
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "test_platform.h"

namespace test_platform {

bool MakePipe(int fds[2]) {
    return pipe(fds) == 0;
}

long ReadSome(int fd, void* data, size_t size) {
    return read(fd, data, size);
}

long WriteSome(int fd, const void* data, size_t size) {
    return write(fd, data, size);
}

bool WaitReadable(int fd, int ms) {
    struct pollfd p {
        fd, POLLIN, 0
    };
    // A closed write end also counts, as poll reports POLLHUP unasked.
    return poll(&p, 1, ms) > 0;
}

const char* NullDevice() {
    return "/dev/null";
}

void SetEnv(const char* name, const char* value) {
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

FILE* OpenTempFile() {
    return tmpfile();
}

std::string MakeTempDir(const char* prefix) {
    const char* base = getenv("TMPDIR");
    std::string templ = std::string(base && base[0] ? base : "/tmp") + "/" + prefix + ".XXXXXX";
    // mkdtemp fills in the X's in place, so templ then holds the real name.
    return mkdtemp(templ.data()) ? templ : std::string();
}

}  // namespace test_platform
