// The command line's text on Windows: on a console every character shows
// whatever the console's code page, through the console's Unicode call; to
// a pipe the bytes go unchanged. The console tests run in a terminal of
// their own under wine (see .ci/windows), not from ctest.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "io/report.h"
#include "io/text_out.h"
#include "transfer/csv_writer.h"
#include "transfer/output.h"

namespace {

const char kText[] =
    "Jos\xC3\xA9,20,Stra\xC3\x9F"
    "e \xE2\x94\x80\xE2\x94\x82";  // José,20,Straße ─│
const wchar_t kWide[] = L"Jos\u00e9,20,Stra\u00dfe \u2500\u2502";

// A screen buffer of its own, as a C stream, on a console whose code page
// (437) has no "é" where UTF-8 puts it.
class WindowsConsoleText : public ::testing::Test {
protected:
    void SetUp() override {
        DWORD mode;
        if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) && !AllocConsole()) {
            GTEST_SKIP() << "no console to be had here";
        }
        m_codePage = GetConsoleOutputCP();
        SetConsoleOutputCP(437);
        m_screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
        ASSERT_NE(m_screen, INVALID_HANDLE_VALUE);
        int fd = _open_osfhandle(reinterpret_cast<intptr_t>(m_screen), _O_WRONLY | _O_BINARY);
        ASSERT_GE(fd, 0);
        m_stream = _fdopen(fd, "wb");
        ASSERT_NE(m_stream, nullptr);
    }
    void TearDown() override {
        if (m_stream) {
            fclose(m_stream);
        }
        if (m_codePage != 0) {
            SetConsoleOutputCP(m_codePage);
        }
    }
    // The characters of the screen buffer's row `row` (0-based), blanks at
    // its end left out.
    std::wstring Row(int row) {
        CONSOLE_SCREEN_BUFFER_INFO info;
        GetConsoleScreenBufferInfo(m_screen, &info);
        std::wstring cells(static_cast<size_t>(info.dwSize.X), L'\0');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(m_screen, cells.data(), static_cast<DWORD>(cells.size()),
                                    COORD{0, static_cast<SHORT>(row)}, &read);
        cells.resize(read);
        cells.erase(cells.find_last_not_of(L' ') + 1);
        return cells;
    }

    // The first `count` characters of the screen buffer, row after row.
    std::wstring Cells(size_t count) {
        std::wstring cells(count, L'\0');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(m_screen, cells.data(), static_cast<DWORD>(count), COORD{0, 0}, &read);
        cells.resize(read);
        return cells;
    }

    UINT m_codePage = 0;
    HANDLE m_screen = INVALID_HANDLE_VALUE;
    FILE* m_stream = nullptr;
};

TEST_F(WindowsConsoleText, TextAndMessagesShowEveryCharacter) {
    ASSERT_TRUE(io::WriteToStream(m_stream, kText));
    ASSERT_TRUE(io::WriteToStream(m_stream, "\r\n"));
    EXPECT_EQ(ReportFailure(m_stream, "%s: %s",
                            "C:\\D\xC3\xBC"
                            "sseldorf\\x.bin",
                            "Zugriff verweigert"),
              1);
    ASSERT_TRUE(io::PrintToStream(m_stream, "\r%s %d\r\n", "\xC3\xA9t\xC3\xA9", 7));
    EXPECT_EQ(Row(0), kWide);
    EXPECT_EQ(Row(1), L"studentdb: C:\\D\u00fcsseldorf\\x.bin: Zugriff verweigert");
    EXPECT_EQ(Row(2), L"\u00e9t\u00e9 7");
}

TEST_F(WindowsConsoleText, AnExportWrittenAByteAtATimeShowsWholeCharacters) {
    // A quoted field goes out a byte at a time; the "ü" lands across the end
    // of the output's first run of 4096 bytes.
    const std::string fill(4093, 'a');  // and \"M: the first byte of ü is the 4096th
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(m_screen, &info));
    if (static_cast<size_t>(info.dwSize.X) * static_cast<size_t>(info.dwSize.Y) < 2 * fill.size()) {
        ASSERT_TRUE(SetConsoleScreenBufferSize(
            m_screen,
            COORD{info.dwSize.X, static_cast<SHORT>(2 * fill.size() / static_cast<size_t>(info.dwSize.X))}));
    }
    COutput out(m_stream);
    out.Write(fill.data(), fill.size());
    WriteCsvRecord(out, "M\xC3\xBCller, \xC3\x89va", 13, 20, "\xE2\x94\x80", 3);
    EXPECT_EQ(out.Finish(), 0);
    const std::wstring shown = std::wstring(fill.size(), L'a') + L"\"M\u00fcller, \u00c9va\",20,\u2500";
    EXPECT_EQ(Cells(shown.size()), shown);
}

// The same calls to a pipe: the bytes as the program made them.
TEST(TextToAPipe, KeepsTheBytesUnchanged) {
    int fds[2];
    ASSERT_EQ(_pipe(fds, 1 << 16, _O_BINARY), 0);
    FILE* stream = _fdopen(fds[1], "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(io::WriteToStream(stream, kText));
    EXPECT_TRUE(io::PrintToStream(stream, "|%s|", "\xC3\xA9\xFF"));
    ReportFailure(stream, "%s", "\xE2\x94\x80");
    COutput out(stream);
    out.Write("\xC3");
    out.Write('\xA9');
    EXPECT_EQ(out.Finish(), 0);
    fclose(stream);
    std::string got;
    char buffer[512];
    for (int n; (n = _read(fds[0], buffer, sizeof buffer)) > 0;) {
        got.append(buffer, static_cast<size_t>(n));
    }
    _close(fds[0]);
    EXPECT_EQ(got, std::string(kText) + "|\xC3\xA9\xFF|studentdb: \xE2\x94\x80\n\xC3\xA9");
}

}  // namespace
