// Export: every whole record of the student file, in file order, as CSV or
// JSON; failures said on the error stream with exit status 1.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "store/student_file_reader.h"
#include "transfer/transfer.h"
#include "transfer_test_support.h"

namespace {

struct Exported {
    int status;
    std::string out;
    std::string err;
};

Exported Export(const std::string& path, CExportFormat format, const char* set = nullptr) {
    CCharset charset;
    if (set) {
        EXPECT_TRUE(charset.Open(set));
    }
    CCapture out;
    CCapture err;
    Exported result;
    result.status = ExportRecords(path.c_str(), format, charset, out.file(), err.file());
    result.out = out.Text();
    result.err = err.Text();
    return result;
}

struct ExportCase {
    const char* what;
    std::string file;  // empty: no file at all
    const char* set;
    std::string csv;
    std::string json;
};

TEST(Export, WritesEveryRecordInFileOrder) {
    const std::string header = "name,age,department\n";
    const std::vector<ExportCase> cases = {
        {"no file: the header alone, an empty array", "", nullptr, header, "[]\n"},
        {"two records", Record("Ann", 20, "Law") + Record("Lee, Bo", -7, "Art \"modern\""), nullptr,
         header + "Ann,20,Law\n\"Lee, Bo\",-7,\"Art \"\"modern\"\"\"\n",
         "[\n{\"name\": \"Ann\", \"age\": 20, \"department\": \"Law\"},\n"
         "{\"name\": \"Lee, Bo\", \"age\": -7, \"department\": \"Art \\\"modern\\\"\"}\n]\n"},
        {"the whole 32-bit age", Record("A", 2147483647, ""), nullptr, header + "A,2147483647,\n",
         "[\n{\"name\": \"A\", \"age\": 2147483647, \"department\": \"\"}\n]\n"},
        {"a field of 64 bytes with no NUL is written whole", Record(std::string(64, 'n'), 1, "d"), nullptr,
         header + std::string(64, 'n') + ",1,d\n",
         "[\n{\"name\": \"" + std::string(64, 'n') + "\", \"age\": 1, \"department\": \"d\"}\n]\n"},
        {"a trailing part record is dropped", Record("Ann", 20, "Law") + "Bob", nullptr,
         header + "Ann,20,Law\n", "[\n{\"name\": \"Ann\", \"age\": 20, \"department\": \"Law\"}\n]\n"},
        {"CP437 texts become UTF-8", Record("Ren\x82", 30, "\xC9\xCD"), "CP437",
         header + "Ren\xC3\xA9,30,\xE2\x95\x94\xE2\x95\x90\n",
         "[\n{\"name\": \"Ren\xC3\xA9\", \"age\": 30, \"department\": \"\xE2\x95\x94\xE2\x95\x90\"}\n]\n"},
        {"CSV keeps bytes that are no UTF-8", Record("Ren\x82", 30, "x"), nullptr, header + "Ren\x82,30,x\n",
         ""},
    };
    for (const ExportCase& c : cases) {
        SCOPED_TRACE(c.what);
        CTempDir dir;
        const std::string path = dir / "students.bin";
        if (!c.file.empty())
            WriteFile(path, c.file);
        Exported csv = Export(path, CExportFormat::kCsv, c.set);
        EXPECT_EQ(csv.status, 0);
        EXPECT_EQ(csv.out, c.csv);
        EXPECT_EQ(csv.err, "");
        if (!c.json.empty()) {
            Exported json = Export(path, CExportFormat::kJson, c.set);
            EXPECT_EQ(json.status, 0);
            EXPECT_EQ(json.out, c.json);
            EXPECT_EQ(json.err, "");
        }
        EXPECT_EQ(ReadFile(path), c.file);
    }
}

TEST(Export, AFileFilledPast100RecordsExportsEveryWholeRecord) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    WriteFile(path, NumberedRecords(130) + "part");
    Exported csv = Export(path, CExportFormat::kCsv);
    EXPECT_EQ(csv.status, 0);
    std::string expected = "name,age,department\n";
    for (int i = 0; i < 130; ++i)
        expected +=
            "Student " + std::to_string(i) + "," + std::to_string(i) + ",Dept " + std::to_string(i) + "\n";
    EXPECT_EQ(csv.out, expected);
}

// An export reads the student file record by record, for as long as its
// output takes: all that time it holds the folder's lock shared, as the
// store's loads do, so another copy's save (which takes it exclusive) never
// overwrites what it reads, while other readers go on.
TEST(Export, TheReaderHoldsTheFolderLockSharedWhileItIsOpen) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    WriteFile(path, NumberedRecords(2));
    const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    {
        CStudentFileReader reader;
        ASSERT_TRUE(reader.Open(path.c_str()));
        EXPECT_NE(flock(folder, LOCK_EX | LOCK_NB), 0) << "a save could overwrite the file being read";
        EXPECT_EQ(errno, EWOULDBLOCK);
        EXPECT_EQ(flock(folder, LOCK_SH | LOCK_NB), 0) << "a reader kept another out";
        EXPECT_EQ(flock(folder, LOCK_UN), 0);
        CStudent record;
        EXPECT_TRUE(reader.Next(&record));
    }
    EXPECT_EQ(flock(folder, LOCK_EX | LOCK_NB), 0) << "the reader kept the lock after it went";
    close(folder);
}

TEST(Export, JsonRefusesATextThatIsNoUtf8AndWritesNothing) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    WriteFile(path, Record("Ann", 20, "Law") + Record("Bob", 21, "Caf\x82"));
    Exported json = Export(path, CExportFormat::kJson);
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out, "");
    EXPECT_EQ(json.err,
              "studentdb: " + path +
                  ": record 2: the department is not valid UTF-8; name the file's character set with "
                  "--encoding\n");
    Exported converted = Export(path, CExportFormat::kJson, "CP437");
    EXPECT_EQ(converted.status, 0);
    EXPECT_NE(converted.out.find("\"Caf\xC3\xA9\""), std::string::npos);
}

TEST(Export, AFileThatCannotBeReadIsAnErrorWithTheReason) {
    CTempDir dir;
    WriteFile(dir / "plain", "x");
    mkdir((dir / "folder").c_str(), 0700);
    mkfifo((dir / "fifo").c_str(), 0600);
    struct Case {
        std::string path;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {dir / "plain/students.bin", "Not a directory"},
        {dir / "folder", "Is a directory"},
        {dir / "fifo", "not a regular file"},  // and no wait for a writer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (CExportFormat format : {CExportFormat::kCsv, CExportFormat::kJson}) {
            Exported result = Export(c.path, format);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "studentdb: " + c.path + ": " + c.reason + "\n");
        }
    }
}

// The store leaves its file's name empty when the path did not fit.
TEST(Export, AnEmptyNameIsAPathThatDidNotFitAndNoMissingFile) {
    for (CExportFormat format : {CExportFormat::kCsv, CExportFormat::kJson}) {
        Exported result = Export("", format);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  std::string("studentdb: the student file's path: ") + strerror(ENAMETOOLONG) + "\n");
    }
}

TEST(Export, AWriteErrorOnTheOutputIsReported) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    WriteFile(path, NumberedRecords(3));
    for (CExportFormat format : {CExportFormat::kCsv, CExportFormat::kJson}) {
        FILE* full = fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        CCharset charset;
        CCapture err;
        EXPECT_EQ(ExportRecords(path.c_str(), format, charset, full, err.file()), 1);
        EXPECT_EQ(err.Text(), "studentdb: standard output: No space left on device\n");
        fclose(full);
    }
}

}  // namespace
