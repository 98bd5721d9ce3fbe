// The file's character set on POSIX systems: iconv, which converts a whole
// text at a time and says where it met a character it could not convert.
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <type_traits>

#include "text/charset.h"
#include "text/charset_converter.h"
#include "text/utf8.h"

namespace {

static_assert(std::is_same_v<iconv_t, void*>, "CCharset keeps iconv's descriptors as void*");

// iconv_open's failure value, (iconv_t)-1 by its contract.
// NOLINTNEXTLINE(misc-misplaced-const,performance-no-int-to-ptr): the constant pointer is what is meant.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr size_t kIconvFailed = static_cast<size_t>(-1);

// Which side of a conversion is UTF-8. UTF-8 has every character, so only a
// conversion from UTF-8 can meet one that its target lacks; and only then
// may a '?' be fed through the converter, which then writes it in the
// target's own bytes and shift state.
enum class Source {
    kUtf8,
    kFileSet
};

// Writes '?' at `*out`; false when it does not fit.
bool WriteQuestionMark(iconv_t converter, Source source, char** out, size_t* outLeft) {
    if (source == Source::kFileSet) {  // the target is UTF-8
        if (*outLeft == 0) {
            return false;
        }
        **out = '?';
        ++*out;
        --*outLeft;
        return true;
    }
    char mark[] = "?";
    char* in = mark;
    size_t inLeft = 1;
    return iconv(converter, &in, &inLeft, out, outLeft) != kIconvFailed;
}

// Converts `length` bytes of `text` into `out`, leaving room for the NUL.
// iconv never writes part of a character: when the output is full it stops
// before the character that does not fit. A set with shift states (UTF-7,
// ISO-2022-JP) must then still return to its first state, which costs bytes
// too; if those do not fit, the conversion is done again with one character
// less.
CConversion Convert(iconv_t converter, Source source, const char* text, size_t length, char* out,
                    size_t outSize) {
    size_t limit = length;
    for (;;) {
        CConversion result;
        result.cut = limit < length;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(text);
        size_t inLeft = limit;
        char* next = out;
        size_t outLeft = outSize - 1;
        while (inLeft > 0) {
            if (iconv(converter, &in, &inLeft, &next, &outLeft) != kIconvFailed) {
                break;
            }
            if (errno == E2BIG) {
                result.cut = true;
                break;
            }
            // EILSEQ: a character the target lacks, or bytes that are none;
            // EINVAL: the text ends inside a character.
            size_t skip = 0;
            if (source == Source::kUtf8 && errno == EILSEQ) {
                skip = utf8::ValidLength(in, inLeft);
            }
            if (skip != 0) {
                result.lacking = true;
            } else {
                result.invalid = true;
                skip = 1;
            }
            if (!WriteQuestionMark(converter, source, &next, &outLeft)) {
                result.cut = true;
                break;
            }
            in += skip;
            inLeft -= skip;
        }
        size_t consumed = static_cast<size_t>(in - text);
        if (iconv(converter, nullptr, nullptr, &next, &outLeft) == kIconvFailed) {
            limit = utf8::LastCharacterStart(text, consumed);
            continue;
        }
        *next = '\0';
        result.length = static_cast<size_t>(next - out);
        return result;
    }
}

}  // namespace

namespace charset_converter {

// iconv_open says EINVAL for a set it does not know.
int Open(const char* name, void** toUtf8, void** fromUtf8) {
    iconv_t toUtf8Converter = iconv_open("UTF-8", name);
    if (toUtf8Converter == kNoConverter) {
        return errno;
    }
    iconv_t fromUtf8Converter = iconv_open(name, "UTF-8");
    if (fromUtf8Converter == kNoConverter) {
        int failure = errno;
        iconv_close(toUtf8Converter);
        return failure;
    }
    *toUtf8 = toUtf8Converter;
    *fromUtf8 = fromUtf8Converter;
    return 0;
}

void Close(void* toUtf8, void* fromUtf8) {
    iconv_close(toUtf8);
    iconv_close(fromUtf8);
}

CConversion ToUtf8(void* converter, const char* text, size_t length, char* out, size_t outSize) {
    return Convert(converter, Source::kFileSet, text, length, out, outSize);
}

CConversion FromUtf8(void* converter, const char* text, size_t length, char* out, size_t outSize) {
    return Convert(converter, Source::kUtf8, text, length, out, outSize);
}

}  // namespace charset_converter
