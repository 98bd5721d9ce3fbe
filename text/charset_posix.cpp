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

// glibc's converters into a set that is not Unicode drop the tag
// characters (U+E0000 to U+E007F) without a word, where any other
// character the set lacks fails. So a tag goes to the converter alone, and
// one that came out as nothing counts as lacking.
constexpr size_t kTagLength = 4;

bool IsTag(const char* at, size_t left) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(at);
    return left >= kTagLength && bytes[0] == 0xF3 && bytes[1] == 0xA0 && (bytes[2] & 0xFE) == 0x80 &&
           (bytes[3] & 0xC0) == 0x80;
}

// How many of the `length` bytes of `text` come before its first tag.
size_t BeforeTag(const char* text, size_t length) {
    for (size_t at = 0; at < length; ++at) {
        const void* lead = memchr(text + at, 0xF3, length - at);
        if (lead == nullptr) {
            break;
        }
        at = static_cast<size_t>(static_cast<const char*>(lead) - text);
        if (IsTag(text + at, length - at)) {
            return at;
        }
    }
    return length;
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
            const bool tag = source == Source::kUtf8 && IsTag(in, inLeft);
            const size_t part = tag ? kTagLength : source == Source::kUtf8 ? BeforeTag(in, inLeft) : inLeft;
            size_t partLeft = part;
            char* const wrote = next;
            const size_t converted = iconv(converter, &in, &partLeft, &next, &outLeft);
            inLeft -= part - partLeft;
            if (converted != kIconvFailed) {
                if (tag && next == wrote) {
                    result.lacking = true;
                    if (!WriteQuestionMark(converter, source, &next, &outLeft)) {
                        result.cut = true;
                        break;
                    }
                }
                continue;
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
