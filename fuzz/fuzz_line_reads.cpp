// Feeds arbitrary bytes to the line reads and to getch, and checks each
// result against a small model of the rules.
//
// The input: byte 0 says how many of the bytes after it are steps (0 to 31);
// the rest is what the console reads. A step byte picks, by its low two bits,
// a word read (0 and 1, into a buffer of 1 + (step >> 2) bytes: 1 to 64), a
// number read (2) or getch (3). After every step the model and the console
// must agree on what was stored or returned, what stays unread, and whether
// the input has failed.

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/console_internal.h"
#include "fuzz_check.h"

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The value of `c` as a digit of `base`, or -1.
int Digit(char c, unsigned base) {
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value >= 0 && unsigned(value) < base ? value : -1;
}

// The input as the rules see it: the bytes, the next one unread, the failed
// state, and whether the last line read looked into a line it did not finish
// (then getch first drops the rest of that line).
class CModel {
public:
    explicit CModel(std::string_view input) : m_in(input) {}

    std::string_view Unread() const {
        return m_in.substr(m_pos);
    }
    bool Failed() const {
        return m_cause != InputFailure::kNone;
    }
    InputFailure Cause() const {
        return m_cause;
    }

    // False when the read fails; `stored` is what the buffer then holds.
    bool Word(size_t size, std::string& stored) {
        stored.clear();
        if (Failed())
            return false;
        SkipSpace();
        if (AtEnd())
            return Fail(InputFailure::kEndOfInput);
        size_t start = m_pos;
        while (!AtEnd() && !IsSpace(m_in[m_pos]))
            ++m_pos;
        stored = fuzz::Kept(m_in.substr(start, m_pos - start), size - 1);
        m_lookedAhead = !AtEnd();
        return true;
    }

    // The value is kept modulo 2^16 all along: its low 16 bits are those of
    // the 32-bit value the rules form, since 2^16 divides 2^32.
    bool Number(int16_t& value) {
        if (Failed())
            return false;
        SkipSpace();
        bool negative = false;
        if (!AtEnd() && (m_in[m_pos] == '+' || m_in[m_pos] == '-'))
            negative = m_in[m_pos++] == '-';
        unsigned base = 10;
        bool digits = false;
        if (!AtEnd() && m_in[m_pos] == '0') {
            ++m_pos;
            digits = true;
            base = 8;
            if (!AtEnd() && (m_in[m_pos] == 'x' || m_in[m_pos] == 'X')) {
                ++m_pos;
                base = 16;
            }
        }
        unsigned low16 = 0;
        for (; !AtEnd() && Digit(m_in[m_pos], base) >= 0; ++m_pos) {
            low16 = (low16 * base + unsigned(Digit(m_in[m_pos], base))) % 65536;
            digits = true;
        }
        m_lookedAhead = !AtEnd();
        if (!digits)
            return Fail(AtEnd() ? InputFailure::kEndOfInput : InputFailure::kNotANumber);
        if (negative)
            low16 = (65536 - low16) % 65536;
        value = int16_t(low16 >= 32768 ? int(low16) - 65536 : int(low16));
        return true;
    }

    // A script key: the first byte of the next line, the line taken whole.
    int Key() {
        if (m_lookedAhead)
            SkipLine();
        m_lookedAhead = false;
        if (AtEnd())
            return kNoKey;
        int key = static_cast<unsigned char>(m_in[m_pos]);
        SkipLine();
        return key;
    }

private:
    bool AtEnd() const {
        return m_pos == m_in.size();
    }
    void SkipSpace() {
        while (!AtEnd() && IsSpace(m_in[m_pos]))
            ++m_pos;
    }
    void SkipLine() {
        while (!AtEnd() && m_in[m_pos++] != '\n') {
        }
    }
    bool Fail(InputFailure cause) {
        m_cause = cause;
        return false;
    }

    std::string_view m_in;
    size_t m_pos = 0;
    InputFailure m_cause = InputFailure::kNone;
    bool m_lookedAhead = false;
};

void CheckWord(CModel& model, size_t size) {
    // Exactly `size` bytes, so that a write past them is a heap overflow.
    std::unique_ptr<char[]> buffer(new char[size]);
    memset(buffer.get(), '#', size);
    std::string expected;
    bool expectedOk = model.Word(size, expected);

    FUZZ_CHECK(ReadWord(buffer.get(), size) == expectedOk);
    // The word's own bytes, which may include NULs, then the NUL that ends it.
    FUZZ_CHECK(expected.size() < size);
    FUZZ_CHECK(std::string_view(buffer.get(), expected.size()) == expected);
    FUZZ_CHECK(buffer[expected.size()] == '\0');
}

void CheckNumber(CModel& model, int16_t seed) {
    int16_t value = seed;
    int16_t expected = seed;
    bool expectedOk = model.Number(expected);

    FUZZ_CHECK(ReadNumber(value) == expectedOk);
    FUZZ_CHECK(value == expected);  // unchanged on failure
}

}  // namespace

// Every read sends the pending output first; none is made here, but keep
// whatever might come off the fuzzer's terminal.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    console_internal::UseOutput(open("/dev/null", O_WRONLY | O_CLOEXEC));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    size_t steps = data[0] % 32;
    if (steps > size - 1)
        steps = size - 1;
    const uint8_t* step = data + 1;
    std::string_view input(reinterpret_cast<const char*>(data + 1 + steps), size - 1 - steps);

    console_internal::UseInputBytes(input.data(), input.size());
    CModel model(input);
    for (size_t i = 0; i < steps; ++i) {
        switch (step[i] & 3) {
        case 0:
        case 1:
            CheckWord(model, 1 + (step[i] >> 2));
            break;
        case 2:  // the variable starts with some value a failure must keep
            CheckNumber(model, int16_t(step[i] * 257));
            break;
        default:
            FUZZ_CHECK(getch() == model.Key());
            break;
        }
        FUZZ_CHECK(InputFailed() == model.Failed());
        FUZZ_CHECK(InputFailureCause() == model.Cause());
        FUZZ_CHECK(console_internal::UnreadInput() == model.Unread());
    }
    console_internal::UseInputBytes(nullptr, 0);
    return 0;
}
