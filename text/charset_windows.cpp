// The file's character set on Windows: the system's code pages, converted
// one character at a time through UTF-16 (MultiByteToWideChar and
// WideCharToMultiByte), so that a cut, a lacking character and bytes that are
// none are each found where they are. Sets are named as iconv names them
// (CP437, IBM850, ISO-8859-1, WINDOWS-1252, EUC-JP, ...), so a command line
// works the same on both systems. Sets with shift states (ISO-2022-JP, UTF-7)
// cannot be taken a character at a time and are not offered.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "text/charset.h"
#include "text/charset_converter.h"
#include "text/utf8.h"

namespace {

// A code page is kept in the converter fields; no set is 0.
UINT CodePageOf(const void* converter) {
    return static_cast<UINT>(reinterpret_cast<uintptr_t>(converter));
}

void* AsConverter(UINT codePage) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(codePage));
}

// The number after `prefix` at the start of `name`, or 0.
UINT NumberAfter(const char* name, const char* prefix) {
    size_t n = strlen(prefix);
    size_t length = strlen(name);
    if (length <= n || length > n + 5 || _strnicmp(name, prefix, n) != 0) {
        return 0;
    }
    UINT value = 0;
    for (const char* p = name + n; *p; ++p) {
        if (*p < '0' || *p > '9') {
            return 0;
        }
        value = value * 10 + static_cast<UINT>(*p - '0');
    }
    return value;
}

// The code page for an iconv name; 0 when there is none.
UINT CodePageNamed(const char* name) {
    static const struct {
        const char* name;
        UINT codePage;
    } kNamed[] = {
        {"UTF-8", CP_UTF8}, {"UTF8", CP_UTF8},  {"ASCII", 20127},  {"US-ASCII", 20127}, {"LATIN1", 28591},
        {"EUC-JP", 20932},  {"SHIFT_JIS", 932}, {"SJIS", 932},     {"EUC-KR", 51949},   {"GB2312", 936},
        {"GBK", 936},       {"BIG5", 950},      {"KOI8-R", 20866}, {"KOI8-U", 21866},   {"MACINTOSH", 10000},
    };
    for (const auto& named : kNamed) {
        if (_stricmp(name, named.name) == 0) {
            return named.codePage;
        }
    }
    for (const char* prefix : {"ISO-8859-", "ISO8859-", "ISO_8859-"}) {
        UINT part = NumberAfter(name, prefix);
        if (part >= 1 && part <= 15) {
            return 28590 + part;
        }
    }
    for (const char* prefix : {"CP", "IBM", "WINDOWS-"}) {
        if (UINT codePage = NumberAfter(name, prefix)) {
            return codePage;
        }
    }
    return 0;
}

bool IsStateful(UINT codePage) {
    return codePage == CP_UTF7 || (codePage >= 50220 && codePage <= 50229) || codePage == 52936;
}

// Appends `size` bytes at `*next` if they fit before the NUL's place.
bool Append(const char* bytes, size_t size, char** next, size_t* left) {
    if (size > *left) {
        return false;
    }
    memcpy(*next, bytes, size);
    *next += size;
    *left -= size;
    return true;
}

// In the EUC sets every byte of a character beyond ASCII is 0x80 or above;
// not every converter checks that.
bool IsEuc(UINT codePage) {
    return codePage == 20932 || codePage == 51949 || codePage == 51936;
}

bool HasAsciiByte(const char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            return true;
        }
    }
    return false;
}

// The character of the file's set at the start of `text`: the fewest bytes
// (at most four) that are one, as UTF-8 in `utf8Out`. 0 when none begins
// there.
size_t TakeFileCharacter(UINT codePage, const char* text, size_t length, char (&utf8Out)[8],
                         size_t& utf8Size) {
    for (size_t take = 1; take <= 4 && take <= length; ++take) {
        wchar_t wide[4];
        int units =
            MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, static_cast<int>(take), wide, 4);
        // Some converters take a lead byte with any byte after it; a
        // character is only one if it comes back as the same bytes.
        char back[8];
        int backSize =
            units > 0 ? WideCharToMultiByte(codePage, 0, wide, units, back, sizeof back, nullptr, nullptr)
                      : 0;
        if (backSize == static_cast<int>(take) && memcmp(back, text, take) == 0 &&
            !(take > 1 && IsEuc(codePage) && HasAsciiByte(text, take))) {
            int n = WideCharToMultiByte(CP_UTF8, 0, wide, units, utf8Out, sizeof utf8Out, nullptr, nullptr);
            utf8Size = n > 0 ? static_cast<size_t>(n) : 0;
            return utf8Size > 0 ? take : 0;
        }
    }
    return 0;
}

// One UTF-8 character in the file's set; false when the set lacks it.
bool ToFileCharacter(UINT codePage, const char* character, size_t size, char (&out)[8], size_t& outSize) {
    wchar_t wide[4];
    int units =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, character, static_cast<int>(size), wide, 4);
    if (units <= 0) {
        return false;
    }
    BOOL usedDefault = FALSE;
    BOOL* askDefault = codePage == CP_UTF8 ? nullptr : &usedDefault;
    int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, units, out, sizeof out, nullptr,
                                askDefault);
    if (n <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        n = WideCharToMultiByte(codePage, 0, wide, units, out, sizeof out, nullptr, askDefault);
    }
    if (n <= 0 || usedDefault) {
        return false;
    }
    outSize = static_cast<size_t>(n);
    return true;
}

// One character at the start of a text, and what it becomes in the other set.
struct CCharacter {
    size_t taken = 0;    // the bytes it covers; 0 when no character begins there
    char bytes[8] = {};  // it in the other set
    size_t size = 0;     // of `bytes`; 0 when the other set lacks it
};

// A character of the file's set, as UTF-8, which has every character.
CCharacter FileCharacterAt(UINT codePage, const char* text, size_t length) {
    CCharacter character;
    character.taken = TakeFileCharacter(codePage, text, length, character.bytes, character.size);
    return character;
}

// A UTF-8 character, in the file's set.
CCharacter Utf8CharacterAt(UINT codePage, const char* text, size_t length) {
    CCharacter character;
    character.taken = utf8::ValidLength(text, length);
    if (character.taken != 0 &&
        !ToFileCharacter(codePage, text, character.taken, character.bytes, character.size)) {
        character.size = 0;
    }
    return character;
}

// Converts `length` bytes of `text` into `out`, leaving room for the NUL,
// one character as `characterAt` reads it at a time: a byte that begins
// none, and a character the other set lacks, each become one '?'.
CConversion ConvertByCharacter(UINT codePage, CCharacter (*characterAt)(UINT, const char*, size_t),
                               const char* text, size_t length, char* out, size_t outSize) {
    CConversion result;
    char* next = out;
    size_t left = outSize - 1;
    size_t at = 0;
    while (at < length) {
        CCharacter character = characterAt(codePage, text + at, length - at);
        if (character.taken == 0) {
            result.invalid = true;
            character.taken = 1;
            character.size = 0;
        } else if (character.size == 0) {
            result.lacking = true;
        }
        if (character.size == 0) {
            character.bytes[0] = '?';
            character.size = 1;
        }
        if (!Append(character.bytes, character.size, &next, &left)) {
            result.cut = true;
            break;
        }
        at += character.taken;
    }
    *next = '\0';
    result.length = static_cast<size_t>(next - out);
    return result;
}

}  // namespace

namespace charset_converter {

// A code page takes no memory to open.
int Open(const char* name, void** toUtf8, void** fromUtf8) {
    UINT codePage = CodePageNamed(name);
    if (codePage == 0 || IsStateful(codePage) || !IsValidCodePage(codePage)) {
        return EINVAL;
    }
    *toUtf8 = AsConverter(codePage);
    *fromUtf8 = AsConverter(codePage);
    return 0;
}

// Code pages are the system's; there is nothing to let go of.
void Close(void*, void*) {}

CConversion ToUtf8(void* converter, const char* text, size_t length, char* out, size_t outSize) {
    return ConvertByCharacter(CodePageOf(converter), FileCharacterAt, text, length, out, outSize);
}

CConversion FromUtf8(void* converter, const char* text, size_t length, char* out, size_t outSize) {
    return ConvertByCharacter(CodePageOf(converter), Utf8CharacterAt, text, length, out, outSize);
}

}  // namespace charset_converter
