// Output: the control filter, numbers, cursor moves inside the screen only,
// and a whole screen sent in one write.

#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console_test_support.h"

namespace {

// Collects the console's output in a pipe.
class CapturedOutput : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        console_test_seam::UseOutput(m_pipe.write.get());
    }
    std::string Sent() {
        FlushOutput();
        return ReadAvailable(m_pipe.read.get());
    }

private:
    Pipe m_pipe;
};

struct FilterCase {
    const char* name;
    std::string text;
    std::string shown;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class TextFilter : public CapturedOutput, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(TextFilter, ShowsControlsAsQuestionMarks) {
    const FilterCase& c = GetParam();
    WriteText(c.text.c_str());
    EXPECT_EQ(Sent(), c.shown);
}

TEST_P(TextFilter, BoundedFormShowsTheSame) {
    const FilterCase& c = GetParam();
    WriteText(c.text.data(), c.text.size());
    EXPECT_EQ(Sent(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    console, TextFilter,
    ::testing::Values(
        FilterCase{"Plain", "Ann Lee", "Ann Lee"}, FilterCase{"TabAndLineEnds", "a\tb\nc\rd", "a?b?c?d"},
        FilterCase{"EscapeSequence", "\x1b[2J\x1b]0;title\x07", "?[2J?]0;title?"},
        FilterCase{"LowestAndDelete", "\x01x\x1f\x7f", "?x??"},
        FilterCase{"Utf8C1Controls", "\xc2\x80x\xc2\x9by\xc2\x9f", "?x?y?"},
        FilterCase{"Utf8Printable", "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                   "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        // One "?" for every byte that is no part of a well-formed character.
        FilterCase{"EightBitCsiAndOsc",
                   "a\x9b"
                   "2Jb\x9d",
                   "a?2Jb?"},
        FilterCase{"StrayContinuationBytes", "\x80\xbfx", "??x"},
        FilterCase{"CutCharacter", "\xe2\x82x\xf0\x9f\x98", "??x???"},
        FilterCase{"CutCharacterAtTheEnd", "a\xc2", "a?"}, FilterCase{"LoneC2ThenC1", "\xc2\xc2\x85", "??"},
        FilterCase{"Overlong", "\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf", "?????????"},
        FilterCase{"Surrogate", "\xed\xa0\x80\xed\x9f\xbf", "???\xed\x9f\xbf"},
        FilterCase{"PastTheLastCodePoint", "\xf4\x90\x80\x80\xf4\x8f\xbf\xbf", "????\xf4\x8f\xbf\xbf"},
        FilterCase{"F5ToFF", "\xf5\xf8\xfe\xff", "????"}),
    CaseName());

using console_Output = CapturedOutput;

TEST_F(console_Output, BoundedFormStopsAtSizeOrNul) {
    const char field[6] = {'a', 'b', 'c', 'd', 'e', 'f'};  // no NUL
    WriteText(field, 3);
    WriteText("|");
    WriteText("xy\0zw", 5);
    EXPECT_EQ(Sent(), "abc|xy");
}

// Each text is filtered on its own: a character cut at a text's end is not
// completed by the next text, since the terminal would join their bytes.
TEST_F(console_Output, TextsAreFilteredEachAsAWhole) {
    WriteText("a\xc2");
    WriteText("");
    WriteText(
        "\x9b"
        "b");
    WriteText("\xc3\xa9", 1);
    WriteNumber(5);
    WriteText("\xa9");
    EXPECT_EQ(Sent(), "a??b?5?");
}

TEST_F(console_Output, NumbersInDecimal) {
    const int32_t values[] = {0, 7, -1, 120, 2147483647, -2147483647 - 1};
    for (int32_t value : values) {
        WriteNumber(value);
        WriteText(" ");
    }
    EXPECT_EQ(Sent(), "0 7 -1 120 2147483647 -2147483648 ");
}

TEST_F(console_Output, ClearScreenHomesAndErases) {
    ClearScreen();
    EXPECT_EQ(Sent(), "\x1b[H\x1b[2J");
}

struct Position {
    int column;
    int row;
    bool inside;
};

// Output that is no terminal counts as 80 x 25.
TEST_F(console_Output, CursorMovesOnlyInsideTheDefaultScreen) {
    const Position positions[] = {
        {1, 1, true},  {80, 25, true}, {10, 4, true},   {81, 1, false},   {1, 26, false},
        {0, 5, false}, {5, 0, false},  {-1, -1, false}, {80, 108, false},
    };
    for (const Position& p : positions) {
        gotoxy(p.column, p.row);
        std::string expected =
            p.inside ? "\x1b[" + std::to_string(p.row) + ";" + std::to_string(p.column) + "H" : "";
        EXPECT_EQ(Sent(), expected) << p.column << ", " << p.row;
    }
}

// A window resized while the program waits counts from the next screen on.
TEST_F(console_Output, TerminalSizeIsAskedAfreshAfterEveryWait) {
    Fd master;
    Fd slave;
    ASSERT_EQ(openpty(master.out(), slave.out(), nullptr, nullptr, nullptr), 0);
    struct termios raw;
    ASSERT_EQ(tcgetattr(slave.get(), &raw), 0);
    cfmakeraw(&raw);  // the bytes come back as they were sent
    ASSERT_EQ(tcsetattr(slave.get(), TCSANOW, &raw), 0);
    console_test_seam::UseOutput(slave.get());
    struct winsize size {};
    size.ws_col = 100;
    size.ws_row = 40;
    ASSERT_EQ(ioctl(slave.get(), TIOCSWINSZ, &size), 0);

    gotoxy(100, 40);
    gotoxy(101, 40);
    gotoxy(100, 41);
    FlushOutput();  // as before every wait for input
    size.ws_col = 20;
    size.ws_row = 5;
    ASSERT_EQ(ioctl(slave.get(), TIOCSWINSZ, &size), 0);
    gotoxy(21, 5);
    gotoxy(20, 5);
    WriteText("|");
    FlushOutput();

    EXPECT_EQ(ReadUntil(master.get(), "|"), "\x1b[40;100H\x1b[5;20H");
}

// What a list of 100 records draws: every row placed with a cursor move.
void DrawBigScreen() {
    ClearScreen();
    const std::string name(63, 'n');
    const std::string dept(63, 'd');
    for (int i = 0; i < 100; ++i) {
        int row = 8 + i;
        gotoxy(10, row);
        WriteNumber(i + 1);
        gotoxy(14, row);
        WriteText(name.data(), name.size());
        gotoxy(33, row);
        WriteNumber(-2000000000);
        gotoxy(42, row);
        WriteText(dept.data(), dept.size());
    }
}

// Sends the console's output to a packet socket, which keeps the bounds of
// each write, so the writes can be counted.
class PacketOutput {
public:
    PacketOutput() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) == 0) {
            *m_ours.out() = fds[0];
            *m_theirs.out() = fds[1];
            console_test_seam::UseOutput(m_theirs.get());
        }
    }
    bool ok() const {
        return m_theirs.get() >= 0;
    }

    // The bytes of the console's next write; nothing when no write waits.
    std::optional<std::string> Next() {
        std::vector<char> packet(1 << 20);
        ssize_t n = recv(m_ours.get(), packet.data(), packet.size(), MSG_DONTWAIT);
        if (n < 0) {
            return std::nullopt;
        }
        return std::string(packet.data(), static_cast<size_t>(n));
    }

private:
    Fd m_ours;
    Fd m_theirs;
};

TEST_F(console_Output, BigScreenGoesOutInOneWrite) {
    PacketOutput packets;
    ASSERT_TRUE(packets.ok());

    DrawBigScreen();
    EXPECT_FALSE(packets.Next().has_value()) << "sent before the flush";
    FlushOutput();

    const std::string first = packets.Next().value_or("");
    EXPECT_GT(first.size(), size_t{100 * (63 + 63)});
    EXPECT_FALSE(packets.Next().has_value()) << "a second write";
}

TEST_F(console_Output, SentBeforeEveryWaitForInput) {
    PacketOutput packets;
    ASSERT_TRUE(packets.ok());
    UseInput("5\nx\nAnn\n");
    int16_t value = 0;
    char word[64];

    WriteText("Selection: ");
    ReadNumber(value);
    EXPECT_EQ(packets.Next(), "Selection: ");
    WriteText("Key? ");
    getch();
    EXPECT_EQ(packets.Next(), "Key? ");
    WriteText("Name: ");
    ReadWord(word, sizeof word);
    EXPECT_EQ(packets.Next(), "Name: ");
    EXPECT_EQ(packets.Next(), std::nullopt);
}

// More than the buffer holds: sent early, in order, nothing dropped, and a
// character on the very end of a full buffer still sent whole.
TEST_F(console_Output, OverfullOutputIsSentEarlyAndWhole) {
    Pipe pipe;
    console_test_seam::UseOutput(pipe.write.get());
    std::string received;
    std::thread reader([&] {
        char chunk[65536];
        ssize_t n;
        while ((n = read(pipe.read.get(), chunk, sizeof chunk)) > 0) {
            received.append(chunk, static_cast<size_t>(n));
        }
    });

    std::string expected;
    // Lengths around the 64 KiB the buffer holds, so that the bytes of the
    // three-byte character fall on each side of its last byte.
    for (size_t length = 65536 - 4; length <= 65536 + 1; ++length) {
        std::string text(length, 'a');
        text += "\xe2\x82\xac";
        WriteText(text.c_str());
        WriteText(
            "\x9b"
            "b");
        FlushOutput();
        expected += text + "?b";
    }
    for (int i = 0; i < 20000; ++i) {
        WriteNumber(i);
        WriteText(",");
        expected += std::to_string(i) + ",";
    }
    FlushOutput();
    pipe.write.Close();
    reader.join();

    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
}

}  // namespace
