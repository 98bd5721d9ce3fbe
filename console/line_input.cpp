// Line input: the word read and the number read, with the rules of a C++
// stream. Bytes come from the input descriptor into one buffer, a line at a
// time on a terminal; a read looks one byte ahead and leaves the byte that
// ended it unread. The first failure puts the input in the failed state, in
// which every later read fails at once.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "console/console_internal.h"
#include "console/terminal.h"
#include "text/utf8.h"

namespace {

// Any size works: a line longer than the buffer is simply read in parts.
constexpr size_t kInputSize = 4096;
// Beyond the bytes of one read, room for a line put in front of them.
constexpr size_t kStorageSize = kInputSize + console_internal::kKeyLineSize;

// Room for the word a message names: more than any message shows of it.
constexpr size_t kWordSize = 128;

// The program has one input, so its state is the file's own, as the
// terminal's is in terminal_posix.cpp.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
char g_storage[kStorageSize];
int g_fd = 0;                    // -1 while reading from memory
const char* g_data = g_storage;  // the bytes taken from the source
size_t g_pos = 0;                // the next byte not yet consumed
size_t g_end = 0;
bool g_atEnd = false;  // the source has ended (or failed); it is not asked again
InputFailure g_failure = InputFailure::kNone;
bool g_lineOpen = false;  // a read has looked into a line whose end it did not consume
// Whether the input is a terminal: -1 until asked, then as it was then,
// so that a terminal hung up since still counts as one.
int g_isTerminal = -1;
// The word the last number read was in, for a message that names it.
char g_word[kWordSize];
size_t g_wordLength = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// True when an unconsumed byte is available, asking the source when needed.
bool Fill() {
    if (g_pos < g_end) {
        return true;
    }
    if (g_atEnd || g_fd < 0) {
        g_atEnd = true;
        return false;
    }
    size_t n = terminal::ReadSome(g_fd, g_storage, kInputSize);
    if (n == 0) {
        g_atEnd = true;
        return false;
    }
    g_data = g_storage;
    g_pos = 0;
    g_end = n;
    return true;
}

// The next byte without consuming it (0 to 255), or -1 at the end of input.
int Peek() {
    if (!Fill()) {
        return -1;
    }
    g_lineOpen = true;
    return static_cast<unsigned char>(g_data[g_pos]);
}

void Take() {
    if (g_data[g_pos] == '\n') {
        g_lineOpen = false;
    }
    ++g_pos;
}

// Takes the next byte into the word a message may name; what does not fit
// is taken all the same.
void TakeIntoWord() {
    if (g_wordLength + 1 < kWordSize) {
        g_word[g_wordLength++] = g_data[g_pos];
    }
    Take();
}

bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next byte that is not white space, or -1 at the end of input.
int SkipSpace() {
    int c = Peek();
    while (IsSpace(c)) {
        Take();
        c = Peek();
    }
    return c;
}

// Consumes the bytes up to and including the next line end, or to the end
// of input.
void DropRestOfLine() {
    while (Fill()) {
        char byte = g_data[g_pos];
        Take();
        if (byte == '\n') {
            return;
        }
    }
}

bool Fail(InputFailure cause) {
    g_failure = cause;
    return false;
}

// The value of `c` as a digit of `base`, or -1.
int DigitValue(int c, uint32_t base) {
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value >= 0 && static_cast<uint32_t>(value) < base ? value : -1;
}

}  // namespace

bool ReadWord(char* buffer, size_t size) {
    FlushOutput();
    if (size > 0) {
        buffer[0] = '\0';
    }
    if (InputFailed()) {
        return false;
    }
    int c = SkipSpace();
    if (c < 0) {
        return Fail(InputFailure::kEndOfInput);
    }
    size_t stored = 0;
    bool cut = false;
    for (; c >= 0 && !IsSpace(c); c = Peek()) {
        if (stored + 1 < size) {
            buffer[stored++] = static_cast<char>(c);
        } else {
            cut = true;  // the rest of the word is consumed all the same
        }
        Take();
    }
    if (cut) {
        stored = utf8::CutLength(buffer, stored);
    }
    if (size > 0) {
        buffer[stored] = '\0';
    }
    return true;
}

namespace {

// The number read of ReadNumber; with `whole`, the number must also end
// its word (see ReadWholeNumber). `exact` gets the value typed, held at
// kNumberLimit in either direction, and `value` its low 16 bits as a
// stream stores them.
constexpr int64_t kNumberLimit = int64_t{1} << 40;

bool ReadNumberOf(int16_t& value, int64_t& exact, bool whole) {
    FlushOutput();
    g_wordLength = 0;
    g_word[0] = '\0';
    if (InputFailed()) {
        return false;
    }
    int c = SkipSpace();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        TakeIntoWord();
        c = Peek();
    }
    uint32_t base = 10;
    bool digits = false;
    if (c == '0') {
        // A 0 is a digit itself; after it, an x picks hexadecimal. "0x" with
        // no hexadecimal digit after it is 0, the x consumed.
        TakeIntoWord();
        digits = true;
        base = 8;
        c = Peek();
        if (c == 'x' || c == 'X') {
            TakeIntoWord();
            base = 16;
            c = Peek();
        }
    }
    bool digitsAfterPrefix = base != 16;
    uint32_t magnitude = 0;  // unsigned, so that long digit strings wrap
    uint64_t held = 0;       // the same digits, held at the limit instead
    for (int digit = DigitValue(c, base); digit >= 0; digit = DigitValue(c, base)) {
        magnitude = magnitude * base + static_cast<uint32_t>(digit);
        held = std::min<uint64_t>(held * base + static_cast<uint64_t>(digit), kNumberLimit);
        digits = true;
        digitsAfterPrefix = true;
        TakeIntoWord();
        c = Peek();
    }
    g_word[g_wordLength] = '\0';
    if (!digits) {
        // A read that ran into the end found the input over, not a typo.
        return Fail(c < 0 ? InputFailure::kEndOfInput : InputFailure::kNotANumber);
    }
    // The x of a "0x" that no digit follows is what ends that number.
    if (whole && (!digitsAfterPrefix || (c >= 0 && !IsSpace(c)))) {
        return Fail(InputFailure::kNotANumber);
    }
    uint32_t formed = negative ? 0u - magnitude : magnitude;
    value = static_cast<int16_t>(static_cast<uint16_t>(formed));
    exact = negative ? -static_cast<int64_t>(held) : static_cast<int64_t>(held);
    return true;
}

}  // namespace

bool ReadNumber(int16_t& value) {
    int64_t exact = 0;
    return ReadNumberOf(value, exact, false);
}

bool ReadWholeNumber(int16_t& value) {
    int64_t exact = 0;
    return ReadNumberOf(value, exact, true);
}

bool ReadExactNumber(int64_t& value) {
    int16_t low = 0;
    return ReadNumberOf(low, value, false);
}

const char* LastNumberWord() {
    return g_word;
}

bool AtLineEnd() {
    int c = Peek();
    while (c >= 0 && c != '\n' && IsSpace(c)) {
        Take();
        c = Peek();
    }
    return c < 0 || c == '\n';
}

void DropInputLine() {
    if (g_lineOpen) {
        DropRestOfLine();
    }
}

// The rest of the word goes into the message's word, cut back to a whole
// character if it did not fit, and the line with it.
void LeaveFailedState() {
    if (g_failure != InputFailure::kNotANumber) {
        return;
    }
    for (int c = Peek(); c >= 0 && !IsSpace(c); c = Peek()) {
        TakeIntoWord();
    }
    if (g_wordLength + 1 == kWordSize) {
        g_wordLength = utf8::CutLength(g_word, g_wordLength);
    }
    g_word[g_wordLength] = '\0';
    g_failure = InputFailure::kNone;
    DropInputLine();
}

bool InputFailed() {
    return g_failure != InputFailure::kNone;
}

InputFailure InputFailureCause() {
    return g_failure;
}

namespace console_internal {

int InputFd() {
    return g_fd;
}

bool InputIsTerminal() {
    if (g_isTerminal < 0) {
        g_isTerminal = g_fd >= 0 && terminal::IsTerminal(g_fd) ? 1 : 0;
    }
    return g_isTerminal == 1;
}

void UseInput(int fd) {
    terminal::ForgetHeldKey();
    g_fd = fd;
    g_isTerminal = -1;
    g_data = g_storage;
    g_pos = 0;
    g_end = 0;
    g_atEnd = false;
    g_failure = InputFailure::kNone;
    g_lineOpen = false;
}

void UseInputBytes(const char* data, size_t size) {
    UseInput(-1);
    if (data != nullptr) {
        g_data = data;
        g_end = size;
    }
}

std::string_view UnreadInput() {
    return std::string_view(g_data + g_pos, g_end - g_pos);
}

void PutLineInFront(const char* line, size_t size) {
    // The unread bytes of one read always leave room for such a line; only
    // input from memory can hold more, and it is left as it is.
    const size_t unread = g_end - g_pos;
    if (unread >= kStorageSize) {
        return;
    }
    const size_t taken = std::min(size, kStorageSize - unread);
    memmove(g_storage + taken, g_data + g_pos, unread);
    memcpy(g_storage, line, taken);
    g_data = g_storage;
    g_pos = 0;
    g_end = taken + unread;
}

int NextLineKey() {
    DropInputLine();
    if (!Fill()) {
        return kNoKey;
    }
    int first = static_cast<unsigned char>(g_data[g_pos]);
    DropRestOfLine();
    return first;
}

}  // namespace console_internal
