// The character set of the texts in a student file. Files from old machines
// hold their texts in a set of their own (CP437, CP850, ISO-8859-1, ...);
// the program works in UTF-8 and converts at the file's edge. Until a set
// is opened, texts are bytes taken as UTF-8, and both conversions copy them.
//
// Every conversion writes into a buffer the caller owns, never past its
// size, always NUL-ended, and cuts only at a whole character of the set it
// writes.
#pragma once

#include <cstddef>

// What a conversion wrote, and what it had to give up to write it.
struct CConversion {
    size_t length = 0;     // bytes written, not counting the NUL
    bool cut = false;      // the text did not fit; it ends at the last whole character that did
    bool lacking = false;  // a character the target set lacks was written as '?'
    bool invalid = false;  // bytes that are no character of the source set: each written as
                           // '?' when converted, kept as they are when copied
};

class CCharset {
public:
    // The most UTF-8 bytes one byte of a file text can become.
    static constexpr size_t kUtf8PerByte = 4;
    // The size of a buffer that holds a stored field of `fieldSize` bytes
    // converted whole, with its NUL: a damaged field has none, so all of its
    // bytes may be text.
    static constexpr size_t ShownSize(size_t fieldSize) {
        return kUtf8PerByte * fieldSize + 1;
    }

    CCharset();
    ~CCharset();
    CCharset(const CCharset&) = delete;
    CCharset& operator=(const CCharset&) = delete;

    // Takes `name`, any name the platform's converter knows ("CP437",
    // "ISO-8859-1"), as the file's set. False, and the charset as it was,
    // when the name is empty or unknown, holds anything but letters, digits
    // and "-_.:()" (so no options, as "//TRANSLIT"), or names a set whose
    // texts cannot end at a NUL byte (UTF-16, UTF-32). Then `*failure`, when
    // given, says why: EINVAL for a name that is no set, else the system's
    // code (ENOMEM: it lacked the memory to open the set).
    bool Open(const char* name, int* failure = nullptr);

    // Whether a set was opened; if not, texts are copied as they are.
    bool IsSet() const;
    // The opened set's name as given; "" when none is.
    const char* Name() const;

    // A text from the file, its bytes up to the first NUL or `size`, whichever
    // comes first, as UTF-8 in `out` of `outSize` bytes (at least 1).
    CConversion ToUtf8(const char* text, size_t size, char* out, size_t outSize) const;

    // `length` bytes of UTF-8 `text` in the file's set, in `out`: at most
    // `outSize` - 1 bytes and the NUL (so a 64-byte field takes 63 bytes).
    // A character the set lacks is written as '?'.
    CConversion FromUtf8(const char* text, size_t length, char* out, size_t outSize) const;

private:
    void Close();

    char m_name[64];
    // The system's converters, file set to UTF-8 and back; used only while
    // a set is opened.
    void* m_toUtf8;
    void* m_fromUtf8;
};
