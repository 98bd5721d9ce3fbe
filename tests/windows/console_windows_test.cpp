// The console on Windows, on a real console: a screen lands at the cells
// the cursor moves name, a text keeps every character whatever the console's
// code page, and a key is one key, an arrow too. Under wine a console comes
// only with a terminal, so these run in a terminal of their own (see
// .ci/windows), not from ctest.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>

#include "console/console.h"
#include "console/console_internal.h"
#include "console/terminal.h"

namespace {

// The console the test program runs on (or one made for it), with a screen
// buffer of its own to draw in.
class WindowsConsole : public ::testing::Test {
protected:
    void SetUp() override {
        DWORD mode;
        if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) && !AllocConsole()) {
            GTEST_SKIP() << "no console to be had here";
        }
        m_screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
        ASSERT_NE(m_screen, INVALID_HANDLE_VALUE);
        m_fd = _open_osfhandle(reinterpret_cast<intptr_t>(m_screen), _O_WRONLY | _O_BINARY);
        ASSERT_GE(m_fd, 0);
        console_internal::UseOutput(m_fd);
    }
    void TearDown() override {
        console_internal::UseOutput(1);
        if (m_fd >= 0) {
            _close(m_fd);
        }
    }
    // The characters in `count` cells from (column, row), 1-based, of the
    // window's top left corner.
    std::wstring At(int column, int row, int count) {
        CONSOLE_SCREEN_BUFFER_INFO info;
        GetConsoleScreenBufferInfo(m_screen, &info);
        std::wstring cells(static_cast<size_t>(count), L'\0');
        DWORD read = 0;
        COORD from{static_cast<SHORT>(info.srWindow.Left + column - 1),
                   static_cast<SHORT>(info.srWindow.Top + row - 1)};
        ReadConsoleOutputCharacterW(m_screen, cells.data(), static_cast<DWORD>(count), from, &read);
        cells.resize(read);
        return cells;
    }

    HANDLE m_screen = INVALID_HANDLE_VALUE;
    int m_fd = -1;
};

TEST_F(WindowsConsole, AScreenLandsWhereTheCursorMovesPutIt) {
    WriteAtCursor("left over");
    FlushOutput();
    ClearScreen();
    gotoxy(10, 4);
    WriteAtCursor("Welcome");
    gotoxy(1, 2);
    WriteNumber(-42);
    FlushOutput();
    EXPECT_EQ(At(10, 4, 7), L"Welcome");
    EXPECT_EQ(At(1, 2, 3), L"-42");
    EXPECT_EQ(At(1, 1, 9), L"         ") << "the clear blanks what was there";
}

TEST_F(WindowsConsole, TextsKeepEveryCharacter) {
    ClearScreen();
    gotoxy(3, 5);
    WriteAtCursor("Jos\xc3\xa9 \xe2\x82\xac \xce\xa9");  // José € Ω
    FlushOutput();
    EXPECT_EQ(At(3, 5, 8), L"Jos\u00e9 \u20ac \u03a9");
}

// Keys as the keyboard would give them, put straight into the console's
// input.
void Press(HANDLE input, WORD key, wchar_t character, DWORD state = 0) {
    INPUT_RECORD records[2] = {};
    for (int i = 0; i < 2; ++i) {
        records[i].EventType = KEY_EVENT;
        records[i].Event.KeyEvent.bKeyDown = i == 0;
        records[i].Event.KeyEvent.wRepeatCount = 1;
        records[i].Event.KeyEvent.wVirtualKeyCode = key;
        records[i].Event.KeyEvent.uChar.UnicodeChar = character;
        records[i].Event.KeyEvent.dwControlKeyState = state;
    }
    DWORD written = 0;
    WriteConsoleInputW(input, records, 2, &written);
}

TEST_F(WindowsConsole, AKeyIsOneKeyAndAnArrowToo) {
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(input, INVALID_HANDLE_VALUE);
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(input), _O_RDONLY | _O_BINARY);
    ASSERT_GE(fd, 0);
    FlushConsoleInputBuffer(input);
    Press(input, VK_SHIFT, 0);  // a modifier alone is no key
    Press(input, VK_DOWN, 0, ENHANCED_KEY);
    Press(input, VK_F1, 0);
    Press(input, 'Y', L'y');
    Press(input, VK_RETURN, L'\r');
    Press(input, 0, L'\u00e9');
    EXPECT_EQ(terminal::ReadKey(fd), 224);
    EXPECT_EQ(terminal::ReadKey(fd), 0);
    EXPECT_EQ(terminal::ReadKey(fd), 'y');
    EXPECT_EQ(terminal::ReadKey(fd), '\n');
    EXPECT_EQ(terminal::ReadKey(fd), 0xC3);  // the first byte of é in UTF-8
    DWORD mode = 0;
    GetConsoleMode(input, &mode);
    EXPECT_NE(mode & ENABLE_LINE_INPUT, 0u) << "the line mode is back after each key";
    EXPECT_NE(mode & ENABLE_ECHO_INPUT, 0u);
    _close(fd);
}

}  // namespace
