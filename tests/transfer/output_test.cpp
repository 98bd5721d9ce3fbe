// The output gathers its pieces and sends them in runs of whole characters:
// whatever the pieces and wherever a run ends, the stream gets every byte,
// in order, unchanged, UTF-8 or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "transfer/output.h"
#include "transfer_test_support.h"

namespace {

TEST(Output, EveryByteArrivesUnchangedWhateverThePieces) {
    std::string text;
    for (int i = 0; text.size() < 3 * 4096; ++i) {
        text += i % 3 == 0   ? "Stra\xC3\x9F"
                               "e "
                : i % 3 == 1 ? "\xE2\x94\x80\xF0\x9F\x98\x80"
                             : "a";
    }
    text += "\xFF\xC3";  // no UTF-8, and a character cut off at the very end
    const std::vector<size_t> pieces = {1, 2, 3, 4095, 4096, 4097, text.size()};
    for (size_t piece : pieces) {
        SCOPED_TRACE(piece);
        CCapture capture;
        COutput out(capture.file());
        for (size_t at = 0; at < text.size(); at += piece) {
            out.Write(text.data() + at, std::min(piece, text.size() - at));
        }
        EXPECT_EQ(out.Finish(), 0);
        EXPECT_EQ(capture.Text(), text);
    }
}

TEST(Output, NumbersBytesAndTextsKeepTheirOrder) {
    CCapture capture;
    COutput out(capture.file());
    out.Write("Jos\xC3");
    out.Write('\xA9');
    out.Write(',');
    out.WriteNumber(-2147483647 - 1);
    out.Write("\n", 1);
    EXPECT_EQ(out.Finish(), 0);
    EXPECT_EQ(capture.Text(), "Jos\xC3\xA9,-2147483648\n");
}

}  // namespace
