// For tests and fuzzing only: points the console layer at other descriptors
// or at bytes in memory, and shows what the line reads left unread. The
// screens never include this.
#pragma once

#include <cstddef>
#include <string_view>

namespace console_test_seam {

// Output goes to `fd`; output collected and not yet sent is dropped.
void UseOutput(int fd);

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

}  // namespace console_test_seam
