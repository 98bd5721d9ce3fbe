#include "text/charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <type_traits>

#include "text/charset_copy.h"
#include "text/utf8.h"

namespace {

static_assert(std::is_same_v<iconv_t, void*>, "the header keeps iconv's descriptors as void*");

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

// The start of the character before `end` in `text`, UTF-8 or not: a
// continuation byte never starts one.
size_t StepBack(const char* text, size_t end) {
    if (end == 0) {
        return 0;
    }
    size_t start = end - 1;
    while (start > 0 && end - start < 4 && utf8::IsContinuation(static_cast<unsigned char>(text[start]))) {
        --start;
    }
    return start;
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
            limit = StepBack(text, consumed);
            continue;
        }
        *next = '\0';
        result.length = static_cast<size_t>(next - out);
        return result;
    }
}

// Texts are NUL-ended in the file, so a set must never put a zero byte into
// a character that is not NUL, as UTF-16 and UTF-32 do into every ASCII one.
bool EndsTextsAtNul(iconv_t fromUtf8) {
    const char probe[] = "?Az~";
    char out[64];
    CConversion converted = Convert(fromUtf8, Source::kUtf8, probe, sizeof probe - 1, out, sizeof out);
    return !converted.cut && memchr(out, '\0', converted.length) == nullptr;
}

}  // namespace

CCharset::CCharset() : m_name(), m_toUtf8(kNoConverter), m_fromUtf8(kNoConverter) {}

CCharset::~CCharset() {
    Close();
}

bool CCharset::Open(const char* name) {
    // glibc reads "" as the locale's set and "//" as options to the converter.
    size_t nameLength = strnlen(name, sizeof m_name);
    if (nameLength == 0 || nameLength == sizeof m_name || strchr(name, '/') != nullptr) {
        return false;
    }
    iconv_t toUtf8 = iconv_open("UTF-8", name);
    iconv_t fromUtf8 = iconv_open(name, "UTF-8");
    bool usable = toUtf8 != kNoConverter && fromUtf8 != kNoConverter && EndsTextsAtNul(fromUtf8);
    if (!usable) {
        if (toUtf8 != kNoConverter) {
            iconv_close(toUtf8);
        }
        if (fromUtf8 != kNoConverter) {
            iconv_close(fromUtf8);
        }
        return false;
    }
    Close();
    memcpy(m_name, name, nameLength + 1);
    m_toUtf8 = toUtf8;
    m_fromUtf8 = fromUtf8;
    return true;
}

bool CCharset::IsSet() const {
    return m_toUtf8 != kNoConverter;
}

const char* CCharset::Name() const {
    return m_name;
}

CConversion CCharset::ToUtf8(const char* text, size_t size, char* out, size_t outSize) const {
    size_t length = strnlen(text, size);
    if (!IsSet()) {
        return CopyAsUtf8(text, length, out, outSize);
    }
    return Convert(m_toUtf8, Source::kFileSet, text, length, out, outSize);
}

CConversion CCharset::FromUtf8(const char* text, size_t length, char* out, size_t outSize) const {
    if (!IsSet()) {
        return CopyAsUtf8(text, length, out, outSize);
    }
    return Convert(m_fromUtf8, Source::kUtf8, text, length, out, outSize);
}

void CCharset::Close() {
    if (m_toUtf8 != kNoConverter) {
        iconv_close(m_toUtf8);
        iconv_close(m_fromUtf8);
    }
    m_name[0] = '\0';
    m_toUtf8 = kNoConverter;
    m_fromUtf8 = kNoConverter;
}
