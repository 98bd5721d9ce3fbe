// The few calls the tests make that differ between systems. One
// implementation per system: test_platform_posix.cpp and
// test_platform_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace test_platform {

// A pipe whose ends pass bytes unchanged; false when none could be made.
bool MakePipe(int fds[2]);

// read and write on a descriptor, whose counts differ in type between
// systems: at most `size` bytes; -1 on an error.
long ReadSome(int fd, void* data, size_t size);
long WriteSome(int fd, const void* data, size_t size);

// Whether `fd` (a pipe) has bytes to read, or its end, within `ms`
// milliseconds.
bool WaitReadable(int fd, int ms);

// The device that swallows every byte: "/dev/null", "NUL".
const char* NullDevice();

// Sets `name` to `value` for this process; `value` null unsets it.
void SetEnv(const char* name, const char* value);

// A new temporary file open for reading and writing, removed when it is
// closed (tmpfile); null when none could be made.
FILE* OpenTempFile();

// A new empty folder in the system's folder for temporary files (TMPDIR),
// named after `prefix`; empty when none could be made.
std::string MakeTempDir(const char* prefix);

}  // namespace test_platform
