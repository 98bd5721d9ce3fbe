// What the parts of the console layer share among themselves, and the
// switches tests, benchmarks and fuzzers use to point it at other
// descriptors or at bytes in memory. The screens never include this.
#pragma once

#include <cstddef>
#include <string_view>

namespace console_internal {

// output.cpp
// Output goes to `fd`; output collected and not yet sent is dropped.
void UseOutput(int fd);
// Collects `size` bytes as they are, unfiltered: only for bytes the console
// composes itself, such as the echo of a line it reads key by key.
void CollectRaw(const char* bytes, size_t size);

// The longest line the console reads key by key, its line end included.
inline constexpr size_t kKeyLineSize = 256;

// line_input.cpp
int InputFd();  // -1 while the input comes from memory
// Whether the input is a terminal, as it was when first asked (the console's
// start): one hung up since still counts as one.
bool InputIsTerminal();
// Input comes from `fd`. Both calls below start the input afresh: bytes
// buffered from the old source, the end of input, the failed state, and a
// key held back from an earlier escape sequence are all forgotten.
void UseInput(int fd);
// Input comes from `data` instead of a descriptor; its end is the end of
// input, and getch treats it as a script (not a terminal). The bytes are not
// copied and must outlive the reads.
void UseInputBytes(const char* data, size_t size);
// The bytes the line reads took from their source and did not consume: the
// rest of the memory input, or what was read from the descriptor and is
// still buffered (anything beyond is still in the descriptor).
std::string_view UnreadInput();
// Puts the `size` bytes of `line`, at most kKeyLineSize, in front of the
// input not yet consumed, for the next reads to take first: a line the
// console read itself, key by key, which the terminal's line mode never saw.
void PutLineInFront(const char* line, size_t size);
// The key of a script: drops what is left of the line the last read was on,
// then takes the next line whole and returns its first byte ('\n' for an
// empty line), or -1 at the end of input.
int NextLineKey();

}  // namespace console_internal
