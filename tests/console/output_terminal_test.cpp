// Output on a terminal and counted in writes: the terminal's size asked
// afresh after every wait, and a whole screen sent in one write.

#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console_test_support.h"

namespace {

using console_Output = CapturedOutput;

// A window resized while the program waits counts from the next screen on.
TEST_F(console_Output, TerminalSizeIsAskedAfreshAfterEveryWait) {
    Fd master;
    Fd slave;
    ASSERT_EQ(openpty(master.out(), slave.out(), nullptr, nullptr, nullptr), 0);
    struct termios raw;
    ASSERT_EQ(tcgetattr(slave.get(), &raw), 0);
    cfmakeraw(&raw);  // the bytes come back as they were sent
    ASSERT_EQ(tcsetattr(slave.get(), TCSANOW, &raw), 0);
    console_internal::UseOutput(slave.get());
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
    WriteAtCursor("|");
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
        WriteAtCursor(name.data(), name.size());
        gotoxy(33, row);
        WriteNumber(-2000000000);
        gotoxy(42, row);
        WriteAtCursor(dept.data(), dept.size());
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
            console_internal::UseOutput(m_theirs.get());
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

    WriteAtCursor("Selection: ");
    ReadNumber(value);
    EXPECT_EQ(packets.Next(), "Selection: ");
    WriteAtCursor("Key? ");
    getch();
    EXPECT_EQ(packets.Next(), "Key? ");
    WriteAtCursor("Name: ");
    ReadWord(word, sizeof word);
    EXPECT_EQ(packets.Next(), "Name: ");
    EXPECT_EQ(packets.Next(), std::nullopt);
}

}  // namespace
