// A line put in front of the input: the next reads take it first, then what
// was already buffered.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console_test_support.h"

namespace {

using console_LineInFront = ConsoleTest;

TEST_F(console_LineInFront, IsReadBeforeTheUnreadInput) {
    UseInput("5\n9\n");
    int16_t value = 0;
    ASSERT_TRUE(ReadNumber(value));
    ASSERT_EQ(value, 5);
    const std::string line = "27\n";
    console_internal::PutLineInFront(line.data(), line.size());
    EXPECT_EQ(Unread(), "27\n\n9\n");
    ASSERT_TRUE(ReadNumber(value));
    EXPECT_EQ(value, 27);
    ASSERT_TRUE(ReadNumber(value));
    EXPECT_EQ(value, 9);
}

// A source that has come to its end still gives the line first.
TEST_F(console_LineInFront, IsReadAfterTheSourceHasEnded) {
    UseInput("7");
    int16_t value = 0;
    ASSERT_TRUE(ReadNumber(value));  // looks past the 7, at the end
    ASSERT_EQ(value, 7);
    const std::string line = "3\n";
    console_internal::PutLineInFront(line.data(), line.size());
    ASSERT_TRUE(ReadNumber(value));
    EXPECT_EQ(value, 3);
    EXPECT_FALSE(ReadNumber(value));
    EXPECT_EQ(InputFailureCause(), InputFailure::kEndOfInput);
}

// Memory input fuller than the buffer is left as it is: nothing of it may be
// lost for a line that cannot go in front of it.
TEST_F(console_LineInFront, LeavesInputTooLongToMoveAsItIs) {
    const std::string many(size_t{64} * 1024, '1');
    UseInput(many);
    const std::string line = "2\n";
    console_internal::PutLineInFront(line.data(), line.size());
    EXPECT_EQ(Unread(), many);
}

}  // namespace
