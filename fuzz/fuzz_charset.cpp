// Converts arbitrary bytes both ways in one of a few character sets, into
// buffers of arbitrary size.
//
// The input: byte 0 picks the set (none, CP437, ISO-8859-1, EUC-JP,
// ISO-2022-JP, UTF-8), byte 1 the buffer's size (1 to 256), the rest is the
// text.
//
// What must hold, each way:
//   - nothing is written past the buffer, and the text written is NUL-ended
//     right after its length, which is less than the buffer's size;
//   - a conversion that was not cut, met no character the target lacks and
//     no bytes that are none, converts back to the very text it started
//     from, in every set whose characters have one form each.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "text/charset.h"

namespace {

const char* const kSets[] = {nullptr, "CP437", "ISO-8859-1", "EUC-JP", "ISO-2022-JP", "UTF-8"};

// One way's conversion into a buffer of exactly `outSize` bytes, so that
// AddressSanitizer sees a byte written past it.
std::string Convert(const CCharset& charset, bool toUtf8, const std::string& text, size_t outSize,
                    CConversion* conversion) {
    std::unique_ptr<char[]> out(new char[outSize]);
    *conversion = toUtf8 ? charset.ToUtf8(text.data(), text.size(), out.get(), outSize)
                         : charset.FromUtf8(text.data(), text.size(), out.get(), outSize);
    FUZZ_CHECK(conversion->length < outSize);
    FUZZ_CHECK(out[conversion->length] == '\0');
    return std::string(out.get(), conversion->length);
}

bool Clean(const CConversion& conversion) {
    return !conversion.cut && !conversion.lacking && !conversion.invalid;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    static CCharset charsets[std::size(kSets)];
    static bool opened = false;
    if (!opened) {
        for (size_t i = 1; i < std::size(kSets); ++i)
            FUZZ_CHECK(charsets[i].Open(kSets[i]));
        opened = true;
    }
    const size_t set = data[0] % std::size(kSets);
    const CCharset& charset = charsets[set];
    // EUC-JP and ISO-2022-JP write some characters in more than one way, so
    // only a text in their own form need come back.
    const bool everyTextComesBack = set != 3 && set != 4;
    const size_t outSize = size_t{data[1]} + 1;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    // A file text ends at its NUL.
    const std::string fileText = text.substr(0, strnlen(text.data(), text.size()));

    for (bool toUtf8 : {true, false}) {
        const std::string& source = toUtf8 ? fileText : text;
        CConversion there;
        const std::string converted = Convert(charset, toUtf8, source, outSize, &there);
        if (!Clean(there) || converted.find('\0') != std::string::npos)
            continue;
        CConversion back;
        const std::string returned = Convert(charset, !toUtf8, converted, source.size() * 4 + 8, &back);
        if (everyTextComesBack) {
            FUZZ_CHECK(Clean(back));
            FUZZ_CHECK(returned == source);
        }
    }
    return 0;
}
