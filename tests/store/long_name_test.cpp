// A student file whose name is near the longest the file system takes: its
// temporary file and its spare get names cut to fit, each with a mark of the
// whole name, so every save works and no two files share them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/store.h"
#include "store_test_support.h"
#include "system/file_calls.h"

namespace {

constexpr size_t kLongestName = 255;  // what every file system of the tests takes

TEST(LongName, EverySaveWorksAndItsFilesFitBesideIt) {
    for (const size_t length : {size_t{243}, size_t{244}, size_t{250}, size_t{255}}) {
        SCOPED_TRACE(length);
        CTempDir dir;
        const std::string path = dir / std::string(length, 'n');
        CStudents store(path.c_str());
        // The first save goes by a temporary file, the second through the spare.
        for (int n = 0; n < 2; ++n) {
            const COutcome added = store.AddRecord("Ann", static_cast<int16_t>(20 + n), "Math");
            ASSERT_TRUE(added.ok()) << added.Reason();
        }
        EXPECT_EQ(ReadFile(path), Record("Ann", 20, "Math") + Record("Ann", 21, "Math"));
        const std::vector<std::string> hidden = HiddenNames(dir.path());
        ASSERT_EQ(hidden.size(), 1u) << "the spare alone";
        EXPECT_LE(hidden[0].size(), kLongestName);
        EXPECT_TRUE(hidden[0].ends_with(".spare")) << hidden[0];
    }
}

// Notes the name of each temporary file a save makes.
class CNotesTempNames : public CFileCalls {
public:
    CStatus CreateTemp(const CFolder& in, char* templ, int* fd) override {
        const CStatus made = CFileCalls::CreateTemp(in, templ, fd);
        names.emplace_back(templ);
        return made;
    }
    std::vector<std::string> names;
};

// The temporary file of a save that died, under its cut name, goes with
// the next save by a temporary file; another long name that starts the same
// gets names of its own.
TEST(LongName, ALeftoverUnderTheCutNameGoesAndAnotherFilesStay) {
    CTempDir dir;
    const std::string name(250, 'n');
    const std::string path = dir / name;
    CNotesTempNames calls;
    {
        CStudents store(path.c_str(), calls);
        ASSERT_TRUE(store.AddRecord("Ann", 20, "Math").ok());
    }
    ASSERT_EQ(calls.names.size(), 1u);
    const std::string made = calls.names[0];
    EXPECT_LE(made.size(), kLongestName);
    const std::string leftover = made.substr(0, made.size() - 6) + "Ab3dE9";
    ASSERT_NE(leftover, made);
    WriteFile(dir / leftover, "half a save");

    const std::string other = dir / (name.substr(0, 249) + "m");
    CNotesTempNames otherCalls;
    CStudents otherStore(other.c_str(), otherCalls);
    ASSERT_TRUE(otherStore.AddRecord("Bob", 30, "Art").ok());
    ASSERT_EQ(otherCalls.names.size(), 1u);
    EXPECT_NE(otherCalls.names[0].substr(0, made.size() - 6), made.substr(0, made.size() - 6));
    EXPECT_TRUE(Exists(dir / leftover)) << "another file's save took this one's leftover";

    CStudents fresh(path.c_str());
    ASSERT_TRUE(fresh.AddRecord("Cy", 22, "Law").ok());
    EXPECT_FALSE(Exists(dir / leftover));
    EXPECT_EQ(ReadFile(path), Record("Ann", 20, "Math") + Record("Cy", 22, "Law"));
    EXPECT_EQ(ReadFile(other), Record("Bob", 30, "Art"));
}

}  // namespace
