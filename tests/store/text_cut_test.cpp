// Texts longer than a field: cut to 63 bytes, back to a whole UTF-8
// character, and never read past the 64 bytes a field can hold.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "store/students.h"
#include "store_test_support.h"

namespace {

std::string A(size_t n) {
    return std::string(n, 'a');
}

// `text` is given to the store and `stored` is what must remain of it, the 64th byte being kept
// for the NUL. With é after 62 letters, keeping 63 bytes would split the character, so 62 remain.
struct CutCase {
    const char* what;
    std::string text;
    std::string stored;
};

TEST(TextCut, LongTextsKeepTheirFirst63BytesBackToAWholeCharacter) {
    const std::string e = "\xC3\xA9";              // é, 2 bytes
    const std::string euro = "\xE2\x82\xAC";       // €, 3 bytes
    const std::string smile = "\xF0\x9F\x98\x80";  // 😀, 4 bytes
    const std::vector<CutCase> cases = {
        {"63 bytes are kept whole", A(63), A(63)},
        {"64 bytes lose the last", A(64), A(63)},
        {"200 bytes keep 63", A(200), A(63)},
        {"a 2-byte character across the cut goes", A(62) + e + "zz", A(62)},
        {"a 2-byte character that ends at the cut stays", A(61) + e + "zz", A(61) + e},
        {"a 3-byte character across the cut goes, cut after 1", A(62) + euro, A(62)},
        {"a 3-byte character across the cut goes, cut after 2", A(61) + euro, A(61)},
        {"a 3-byte character that ends at the cut stays", A(60) + euro + "z", A(60) + euro},
        {"a 4-byte character across the cut goes", A(60) + smile, A(60)},
        {"a 4-byte character that ends at the cut stays", A(59) + smile + "z", A(59) + smile},
        {"bytes that are not UTF-8 are cut where they stand", A(63) + "\xA9\xA9", A(63)},
        {"a stray continuation byte costs no whole character", A(61) + e + "\xA9" + "z", A(61) + e},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case starts the store without a file, so the two adds make
        // records 0 and 1.
        CTempDir dir;
        const std::string path = dir / "students.bin";
        CStudents store(path.c_str());
        ASSERT_TRUE(store.AddRecord(c.text.c_str(), 20, c.text.c_str()).ok());
        ASSERT_TRUE(store.EditRecord(0, "x", 20, c.text.c_str()).ok());  // an edit cuts alike
        // The edit has replaced both texts of record 0, so a second add is needed to leave a name
        // cut by an add in the file, beside the dept cut by the edit.
        ASSERT_TRUE(store.AddRecord(c.text.c_str(), 20, "y").ok());

        const int32_t age = 20;
        // Record() pads with NULs, so this also checks the bytes behind the cut: 60 letters kept
        // must be followed by four NULs, not by the start of the emoji.
        EXPECT_EQ(ReadFile(path), Record("x", age, c.stored) + Record(c.stored, age, "y"));
        EXPECT_EQ(std::string(store.m_studList[1].name), c.stored);
    }
}

// A 64-byte text with no NUL, put at the very end of readable memory: reading
// one byte too far would crash.
TEST(TextCut, AFieldWithoutNulIsNeverReadPastItsEnd) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // mprotect works on whole pages, so two are mapped and the second is closed. The text fills
    // the last 64 bytes of the first, and a search for its NUL that goes on to a 65th byte faults.
    void* mem = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    char* guard = static_cast<char*>(mem) + page;
    ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
    char* text = guard - 64;
    memset(text, 'q', 64);

    CTempDir dir;
    CStudents store((dir / "students.bin").c_str());
    EXPECT_TRUE(store.AddRecord(text, 20, text).ok());
    EXPECT_EQ(std::string(store.m_studList[0].name), std::string(63, 'q'));
    EXPECT_EQ(std::string(store.m_studList[0].dept), std::string(63, 'q'));
    munmap(mem, 2 * page);
}

}  // namespace
