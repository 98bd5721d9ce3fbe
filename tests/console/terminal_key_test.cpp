// getch on a terminal (a pseudo-terminal): one keystroke without echo, escape
// sequences taken whole, and the terminal's settings put back afterwards,
// also when a signal arrives during the wait.

#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console_test_support.h"

namespace {

bool SameSettings(const struct termios& a, const struct termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

class TerminalTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        ASSERT_EQ(openpty(m_master.out(), m_slave.out(), nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(m_slave.get(), &m_before), 0);
        ASSERT_TRUE((m_before.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO));
        console_internal::UseInput(m_slave.get());
    }

    // Waits until a getch has switched the terminal to its key mode: from
    // then on, its handlers are in place and typed bytes are not echoed.
    void WaitForKeyMode() {
        struct termios now;
        for (int tries = 0; tries < 10000; ++tries) {
            if (tcgetattr(m_slave.get(), &now) != 0 || (now.c_lflag & ECHO) == 0) {
                return;
            }
            usleep(1000);
        }
    }

    // getch, with `bytes` typed while it waits.
    int KeyTyped(const std::string& bytes) {
        std::thread typist([&] {
            WaitForKeyMode();
            WriteString(m_master.get(), bytes);
        });
        int key = getch();
        typist.join();
        return key;
    }

    bool SettingsAsBefore() {
        struct termios now;
        return tcgetattr(m_slave.get(), &now) == 0 && SameSettings(now, m_before);
    }

    Fd m_master;
    Fd m_slave;
    struct termios m_before;
};

struct KeyCase {
    const char* name;
    std::string typed;      // in one go
    std::vector<int> keys;  // what getch returns for them, in order
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class TerminalKeys : public TerminalTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(TerminalKeys, EachKeyIsOneReadAndNothingIsLeftOver) {
    const KeyCase& c = GetParam();
    std::vector<int> keys;

    keys.push_back(KeyTyped(c.typed));
    while (keys.size() < c.keys.size()) {
        keys.push_back(getch());
    }

    EXPECT_EQ(keys, c.keys);
    EXPECT_TRUE(SettingsAsBefore());
    // Typed after the keys: were any of their bytes left, this would not be next.
    EXPECT_EQ(KeyTyped("."), '.');
    EXPECT_TRUE(SettingsAsBefore());
}

INSTANTIATE_TEST_SUITE_P(
    console, TerminalKeys,
    ::testing::Values(
        KeyCase{"PlainKey", "k", {'k'}}, KeyCase{"CapitalY", "Y", {'Y'}},
        KeyCase{"EnterIsLineEnd", "\r", {'\n'}}, KeyCase{"EscAlone", "\x1b", {27}},
        KeyCase{"ArrowUp", "\x1b[A", {27}}, KeyCase{"CtrlRight", "\x1b[1;5C", {27}},
        KeyCase{"PageDown", "\x1b[6~", {27}}, KeyCase{"F1ApplicationMode", "\x1bOP", {27}},
        KeyCase{"F1LinuxConsole", "\x1b[[A", {27}}, KeyCase{"AltX", "\x1bx", {27}},
        KeyCase{"Utf8Character", "\xc3\xa9", {0xc3}}, KeyCase{"ThreeByteCharacter", "\xe2\x82\xac", {0xe2}},
        KeyCase{"FourByteCharacter", "\xf0\x9f\x98\x80", {0xf0}},
        KeyCase{"CutCharacterThenKey", "\xe2\x82n", {0xe2, 'n'}},
        KeyCase{"ByteThatBeginsNoCharacterTakesNoOther", "\xf8\x80", {0xf8, 0x80}},
        KeyCase{"TwoKeysTypedAhead", "ab", {'a', 'b'}}, KeyCase{"ArrowThenKey", "\x1b[Bn", {27, 'n'}},
        KeyCase{"EscThenArrow", "\x1b\x1b[A", {27, 27}}, KeyCase{"EscThenEnter", "\x1b\r", {27, '\n'}}),
    CaseName());

using console_Terminal = TerminalTest;

// A slow link hands an escape sequence on in pieces, a few milliseconds
// apart; it is still one key, and the key typed after it is the next.
TEST_F(console_Terminal, EscapeSequenceArrivingInPiecesIsOneKey) {
    const std::vector<std::string> sequences = {"\x1b[A", "\x1b[1;5C", "\x1bOP", "\x1b[[A"};
    for (const std::string& sequence : sequences) {
        SCOPED_TRACE(testing::PrintToString(sequence));
        std::thread typist([&] {
            WaitForKeyMode();
            for (char byte : sequence) {
                WriteString(m_master.get(), std::string(1, byte));
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            }
        });
        EXPECT_EQ(getch(), 27);
        typist.join();
        EXPECT_EQ(KeyTyped("."), '.');
        EXPECT_TRUE(SettingsAsBefore());
    }
}

TEST_F(console_Terminal, KeyIsNotEchoedAndTypedLinesAreEchoedAgain) {
    ASSERT_EQ(KeyTyped("k"), 'k');
    // The terminal echoes a byte when it takes it in, so by now any echo of
    // the key would be waiting.
    EXPECT_EQ(ReadAvailable(m_master.get()), "");

    WriteString(m_master.get(), "zed\n");
    char word[64];
    ASSERT_TRUE(ReadWord(word, sizeof word));
    EXPECT_STREQ(word, "zed");
    EXPECT_EQ(ReadUntil(m_master.get(), "\n"), "zed\r");
}

// The key comes from the keyboard: the rest of a line already read stays
// with the line reads.
TEST_F(console_Terminal, TypedAheadLineStaysWithTheLineReads) {
    WriteString(m_master.get(), "2 7\n");
    int16_t first = 0;
    int16_t second = 0;
    ASSERT_TRUE(ReadNumber(first));

    EXPECT_EQ(KeyTyped("k"), 'k');
    ASSERT_TRUE(ReadNumber(second));

    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 7);
    EXPECT_EQ(Unread(), "\n");
}

TEST_F(console_Terminal, HangUpGivesNoKeyAtOnce) {
    m_master.Close();
    EXPECT_EQ(getch(), kNoKey);
    EXPECT_EQ(getch(), kNoKey);
}

// Once the console is started, SIGHUP is held back outside the waits for
// input: one that comes between them (during a save, say) is kept, and ends
// the next wait at once, for the line reads and the key alike.
TEST_F(console_Terminal, AHangUpBeforeTheWaitIsKeptAndEndsIt) {
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGHUP, SIG_DFL);
        StartConsole();
        raise(SIGHUP);
        sigset_t pending;
        const bool kept = sigpending(&pending) == 0 && sigismember(&pending, SIGHUP) == 1;
        char word[8];
        const bool wordRead = ReadWord(word, sizeof word);
        const bool ended = InputFailureCause() == InputFailure::kEndOfInput;
        const int key = getch();
        _exit(kept && !wordRead && ended && key == kNoKey ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(SettingsAsBefore());
}

// Every signal whose default action ends the program, crashes included.
const int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                              SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                              SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,  SIGABRT};
const int kStoppingSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

std::string SignalName(const ::testing::TestParamInfo<int>& param) {
    return std::string(sigabbrev_np(param.param));
}

// A child process waits in getch; the signal ends it, and the terminal is
// as it was before.
class SignalDuringKey : public TerminalTest, public ::testing::WithParamInterface<int> {
protected:
    pid_t StartWaitingChild() {
        pid_t pid = fork();
        if (pid == 0) {
            // Its own process group, so that a stop is not discarded as
            // for an orphaned group; default actions, whatever the test
            // runner or a sanitizer set; no core file left behind.
            setpgid(0, 0);
            for (int sig : kEndingSignals) {
                signal(sig, SIG_DFL);
            }
            for (int sig : kStoppingSignals) {
                signal(sig, SIG_DFL);
            }
            signal(SIGCONT, SIG_DFL);
            const struct rlimit noCore { 0, 0 };
            setrlimit(RLIMIT_CORE, &noCore);
            int key = getch();
            _exit(key == kNoKey ? 100 : key & 0x7f);
        }
        return pid;
    }
};

TEST_P(SignalDuringKey, EndsTheProgramWithTheSettingsRestored) {
    int sig = GetParam();
    pid_t pid = StartWaitingChild();
    ASSERT_GT(pid, 0);
    WaitForKeyMode();

    ASSERT_EQ(kill(pid, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, sig);
    EXPECT_TRUE(SettingsAsBefore());
}

INSTANTIATE_TEST_SUITE_P(console, SignalDuringKey, ::testing::ValuesIn(kEndingSignals), SignalName);

class StopDuringKey : public SignalDuringKey {};

TEST_P(StopDuringKey, RestoresSettingsAndContinueWaitsAgain) {
    const int sig = GetParam();
    pid_t pid = StartWaitingChild();
    ASSERT_GT(pid, 0);
    WaitForKeyMode();

    ASSERT_EQ(kill(pid, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_EQ(WSTOPSIG(status), sig);
    EXPECT_TRUE(SettingsAsBefore());

    ASSERT_EQ(kill(pid, SIGCONT), 0);
    WaitForKeyMode();
    WriteString(m_master.get(), "q");
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 'q');
    EXPECT_TRUE(SettingsAsBefore());
    EXPECT_EQ(ReadAvailable(m_master.get()), "") << "the key was echoed";
}

INSTANTIATE_TEST_SUITE_P(console, StopDuringKey, ::testing::ValuesIn(kStoppingSignals), SignalName);

}  // namespace
