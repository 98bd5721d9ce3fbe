#include "text/charset.h"

#include <cerrno>
#include <cstring>

#include "text/charset_converter.h"
#include "text/utf8.h"

namespace {

// With no set opened: the bytes as they are, cut back to a whole UTF-8
// character.
CConversion CopyAsUtf8(const char* text, size_t length, char* out, size_t outSize) {
    CConversion result;
    result.length = length;
    if (length > outSize - 1) {
        result.length = utf8::CutLength(text, outSize - 1);
        result.cut = true;
    }
    memcpy(out, text, result.length);
    out[result.length] = '\0';
    result.invalid = !utf8::IsValid(text, length);
    return result;
}

// Texts are NUL-ended in the file, so a set must never put a zero byte into
// a character that is not NUL, as UTF-16 and UTF-32 do into every ASCII one,
// and must have the ASCII characters the probe tries.
bool EndsTextsAtNul(void* fromUtf8) {
    const char probe[] = "?Az~";
    char out[64];
    CConversion converted = charset_converter::FromUtf8(fromUtf8, probe, sizeof probe - 1, out, sizeof out);
    return !converted.cut && !converted.lacking && memchr(out, '\0', converted.length) == nullptr;
}

// What the sets' names are made of ("ISO_8859-1:1987", "ISO_646.IRV:1991",
// "IBM-1047"). glibc drops any other character from a name, so that "?"
// would open "", the locale's set, and reads "//" as options to the
// converter; a name is taken whole or not at all, alike on every system.
bool IsSetName(const char* name, size_t length) {
    const char kNameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.:()";
    return length > 0 && strspn(name, kNameCharacters) == length;
}

}  // namespace

CCharset::CCharset() : m_name(), m_toUtf8(nullptr), m_fromUtf8(nullptr) {}

CCharset::~CCharset() {
    Close();
}

bool CCharset::Open(const char* name, int* failure) {
    int ignored = 0;
    int& why = failure != nullptr ? *failure : ignored;
    why = EINVAL;
    size_t nameLength = strnlen(name, sizeof m_name);
    if (nameLength == sizeof m_name || !IsSetName(name, nameLength)) {
        return false;
    }
    void* toUtf8 = nullptr;
    void* fromUtf8 = nullptr;
    if (int opened = charset_converter::Open(name, &toUtf8, &fromUtf8); opened != 0) {
        why = opened;
        return false;
    }
    if (!EndsTextsAtNul(fromUtf8)) {
        charset_converter::Close(toUtf8, fromUtf8);
        return false;
    }
    Close();
    memcpy(m_name, name, nameLength + 1);
    m_toUtf8 = toUtf8;
    m_fromUtf8 = fromUtf8;
    return true;
}

// Only an opened set has a name: Open takes no empty one.
bool CCharset::IsSet() const {
    return m_name[0] != '\0';
}

const char* CCharset::Name() const {
    return m_name;
}

CConversion CCharset::ToUtf8(const char* text, size_t size, char* out, size_t outSize) const {
    size_t length = strnlen(text, size);
    if (!IsSet()) {
        return CopyAsUtf8(text, length, out, outSize);
    }
    return charset_converter::ToUtf8(m_toUtf8, text, length, out, outSize);
}

CConversion CCharset::FromUtf8(const char* text, size_t length, char* out, size_t outSize) const {
    if (!IsSet()) {
        return CopyAsUtf8(text, length, out, outSize);
    }
    return charset_converter::FromUtf8(m_fromUtf8, text, length, out, outSize);
}

void CCharset::Close() {
    if (IsSet()) {
        charset_converter::Close(m_toUtf8, m_fromUtf8);
    }
    m_name[0] = '\0';
    m_toUtf8 = nullptr;
    m_fromUtf8 = nullptr;
}
