// What the parts of the console layer share among themselves. The screens
// never include this.
#pragma once

#include <cstddef>
#include <string_view>

namespace console_internal {

// output.cpp
void UseOutputFd(int fd);  // drops pending output

// line_input.cpp
int InputFd();  // -1 while the input comes from memory
void UseInputFd(int fd);
void UseInputBytes(const char* data, size_t size);
std::string_view UnreadInput();
// The key of a script: drops what is left of the line the last read was on,
// then takes the next line whole and returns its first byte ('\n' for an
// empty line), or -1 at the end of input.
int NextLineKey();

}  // namespace console_internal
