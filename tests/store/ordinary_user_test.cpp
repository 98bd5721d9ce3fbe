// The helper that runs a check as an ordinary user: its child never goes on
// into the rest of the test program, and a folder that user cannot reach
// skips the check rather than failing or passing it.
#include "ordinary_user.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "store_test_support.h"

namespace {

// Tells whether it was destroyed in another process than the one that made
// it: in a child that unwound through the test's own frames.
class CUnwindWitness {
public:
    CUnwindWitness() : m_owner(getpid()) {
        if (pipe2(m_fds, O_NONBLOCK | O_CLOEXEC) != 0)
            m_fds[0] = m_fds[1] = -1;
    }
    ~CUnwindWitness() {
        if (getpid() != m_owner)
            (void)!write(m_fds[1], "x", 1);
        close(m_fds[0]);
        close(m_fds[1]);
    }
    CUnwindWitness(const CUnwindWitness&) = delete;
    CUnwindWitness& operator=(const CUnwindWitness&) = delete;

    bool works() const {
        return m_fds[0] >= 0;
    }
    bool UnwoundInAnotherProcess() const {
        char c;
        return read(m_fds[0], &c, 1) == 1;
    }

private:
    pid_t m_owner;
    int m_fds[2];
};

TEST(OrdinaryUser, ACheckThatThrowsFailsInTheChildAlone) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can become another user";
    CUnwindWitness witness;
    ASSERT_TRUE(witness.works());
    const COrdinaryUserRun run =
        AsOrdinaryUser({}, []() -> bool { throw std::runtime_error("check threw"); });
    EXPECT_FALSE(witness.UnwoundInAnotherProcess());
    if (!run.ran)
        GTEST_SKIP() << run.whyNotRun;
    EXPECT_FALSE(run.held);
}

TEST(OrdinaryUser, ACheckRunsAsAUserWhoIsNotRoot) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can become another user";
    const COrdinaryUserRun run = AsOrdinaryUser({}, [] { return geteuid() != 0 && getegid() != 0; });
    if (!run.ran)
        GTEST_SKIP() << run.whyNotRun;
    EXPECT_TRUE(run.held);
}

TEST(OrdinaryUser, AFolderThatUserCannotReachSkipsTheCheck) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can become another user";
    CTempDir dir;
    const std::string closed = dir / "closed";
    const std::string inner = dir / "closed/inner";
    ASSERT_EQ(mkdir(closed.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
    const COrdinaryUserRun run = AsOrdinaryUser({inner}, [] { return true; });
    if (!FindOrdinaryUser())
        GTEST_SKIP() << run.whyNotRun;
    EXPECT_FALSE(run.ran);
    EXPECT_FALSE(run.held);
    EXPECT_NE(run.whyNotRun.find("cannot reach"), std::string::npos) << run.whyNotRun;
}

}  // namespace
