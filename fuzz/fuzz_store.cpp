// Loads an arbitrary student file, then adds, edits, deletes, saves and
// reloads as the input says, some loads and saves failing on the way, and
// checks the store after every step.
//
// The input: byte 0 is 1 when there is no student file at all; byte 1 says
// how many of the bytes after it are steps; the rest is the student file.
// Each step is one byte: its low three bits pick 0-1 add, 2-3 edit, 4-5
// delete, 6 save, 7 reload. With bit 3 set, the next two bytes n and m make
// calls of the seam fail with EIO, of any kind, the lock's and the change's
// own load among them: call number (n & 63) + 1 (a change makes about 30)
// and, when m & 31 is not 0, the call m & 31 calls after that one (where a
// save that puts the old file back may be). The bytes the step needs follow
// (a missing byte reads as 0):
//   add:    age (2 bytes, little-endian), name, dept
//   edit:   position (modulo the count), age, name, dept
//   delete: position (modulo the count)
// A text is one byte: with its top bit clear, the length (0 to 127) of the
// text bytes that follow; with it set, the same field of the in-use slot
// (low bits modulo the count), as the store promises to take its own fields.
//
// What must hold after every step:
//   - the count is 0 to 100 and the table holds what the saved steps put
//     there: a slot loaded from the file keeps the file's 132 bytes exactly
//     (its texts need not end in a NUL: the file may hold anything), and a
//     slot the store filled has both texts NUL-ended within their 64 bytes,
//     each the given text cut as the rules say, and the age given;
//   - a step whose load or save failed says why (EIO) and leaves the whole
//     table, unused slots included, as it was, but for a save whose folder
//     sync failed and whose undo failed too: that one is in the file, says
//     so (saved, not synced) and the table keeps it; an add at 100 records says
//     Full; while the file holds more than 100 whole records, every change
//     but a plain save is refused (TooMany) and changes nothing;
//   - the student file is the loaded one, untouched, until a save succeeds;
//     from then on it is a whole number of 132-byte records, equal byte for
//     byte to the in-use slots of the table that the save wrote. A failed
//     save leaves it as it was, or holding the unchanged table again;
//   - no temporary file is left beside it (the spare aside), but when
//     removing one failed; then the next save by a new temporary file
//     removes it, if it can list the folder (a save through the spare does
//     not look for leftovers).

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "faulty_file_calls.h"
#include "fuzz_check.h"
#include "store/students.h"

namespace {

constexpr size_t kRecordSize = sizeof(CStudent);

/*** the folder ***/

// The tests' fault injector, which reaches every call of the seam, the
// lock's among them, with the syncs skipped: they guard against a power
// cut, which no fuzzer can make, and skipping them lets a run take
// microseconds instead of a disk flush.
class CFuzzFileCalls : public CFaultyFileCalls {
public:
    CFuzzFileCalls() {
        SkipSyncs();
    }
    // Counting from now, call `first` fails with EIO, and when `second` is
    // not 0, the call `second` calls after it too. 0 and 0: none fails.
    void FailCalls(int first, int second) {
        Disarm();
        ClearLog();
        if (first != 0) {
            FailCall(first, EIO);
            if (second != 0)
                FailCall(first + second, EIO);
        }
    }
    bool UnlinkFailed() const {
        return Failed(kUnlink);
    }
    // Whether the sweep of leftovers could not list the folder, and so
    // removed none.
    bool ListFailed() const {
        return Failed(kListDir);
    }
    // Whether the step went as far as making a temporary file, which a save
    // does only after it has removed the leftovers of earlier ones.
    bool TempMade() const {
        return std::any_of(Log().begin(), Log().end(), [](const Call& call) { return call.step == kCreate; });
    }

private:
    bool Failed(Step step) const {
        return std::any_of(Log().begin(), Log().end(),
                           [step](const Call& call) { return call.step == step && call.failed; });
    }
};

std::string g_dir;
std::string g_path;

// Removes everything in the folder: each input starts with only the student
// file it brings, whatever the one before left.
void EmptyFolder() {
    DIR* dir = opendir(g_dir.c_str());
    FUZZ_CHECK(dir != nullptr);
    while (const dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            unlink((g_dir + "/" + entry->d_name).c_str());
    }
    closedir(dir);
}

void RemoveFolder() {
    EmptyFolder();
    rmdir(g_dir.c_str());
}

// One folder for the whole process: libFuzzer runs many inputs in it.
void MakeFolder() {
    const char* base = getenv("TMPDIR");
    std::string templ = std::string(base && base[0] ? base : "/tmp") + "/fuzz_store.XXXXXX";
    FUZZ_CHECK(mkdtemp(templ.data()) != nullptr);
    g_dir = templ;
    g_path = g_dir + "/students.bin";
    atexit(RemoveFolder);
}

std::optional<std::string> ReadFile() {
    int fd = open(g_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char chunk[16384];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, size_t(n));
    close(fd);
    FUZZ_CHECK(n == 0);
    return bytes;
}

void SetUpFolder(const std::optional<std::string>& bytes) {
    EmptyFolder();
    if (!bytes)
        return;
    std::ofstream out(g_path, std::ios::binary);
    out.write(bytes->data(), std::streamsize(bytes->size()));
    FUZZ_CHECK(out.good());
}

// Names in the folder other than the student file and the spare that the
// store keeps beside it.
size_t OtherFiles() {
    size_t count = 0;
    DIR* dir = opendir(g_dir.c_str());
    FUZZ_CHECK(dir != nullptr);
    while (const dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        count += name != "." && name != ".." && name != "students.bin" && name != ".students.bin.spare";
    }
    closedir(dir);
    return count;
}

/*** the model ***/

// What one in-use slot must hold.
struct CExpected {
    bool loaded;
    std::string bytes;  // loaded: the file's 132 bytes
    std::string name;   // filled by the store: the texts and the age
    std::string dept;
    int32_t age;
};

std::vector<CExpected> Loaded(const std::string& file) {
    std::vector<CExpected> slots;
    for (size_t at = 0; at + kRecordSize <= file.size() && slots.size() < 100; at += kRecordSize)
        slots.push_back({true, file.substr(at, kRecordSize), "", "", 0});
    return slots;
}

// Well-formed UTF-8, by the letter of RFC 3629: no overlong form, no
// surrogate, nothing past U+10FFFF. The fuzzer's own rule, not the store's.
bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80         ? 1
                        : (lead >> 5) == 6  ? 2
                        : (lead >> 4) == 14 ? 3
                        : (lead >> 3) == 30 ? 4
                                            : 0;
        if (length == 0 || i + length > text.size())
            return false;
        uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// A text field of a record's bytes up to its NUL, or all 64 bytes when it
// has none.
std::string_view FieldAt(std::string_view record, size_t offset) {
    const std::string_view field = record.substr(offset, 64);
    const size_t end = field.find('\0');
    return end == std::string_view::npos ? field : field.substr(0, end);
}

// Whether every text of the records a change loads from `file` is UTF-8:
// into a file that is not, the store takes no text that is not ASCII.
bool FileIsUtf8(const std::optional<std::string>& file) {
    if (!file)
        return true;
    const std::string_view bytes = *file;
    for (size_t at = 0, n = 0; at + kRecordSize <= bytes.size() && n < 100; at += kRecordSize, ++n) {
        const std::string_view record = bytes.substr(at, kRecordSize);
        if (!IsUtf8(FieldAt(record, 0)) || !IsUtf8(FieldAt(record, 68)))
            return false;
    }
    return true;
}

CExpected Filled(std::string_view name, int16_t age, std::string_view dept) {
    return {false, "", std::string(fuzz::Kept(name, 63)), std::string(fuzz::Kept(dept, 63)), age};
}

std::string_view SlotBytes(const CStudent& slot) {
    return std::string_view(reinterpret_cast<const char*>(&slot), kRecordSize);
}

std::string TableBytes(const CStudents& store) {
    return std::string(reinterpret_cast<const char*>(store.m_studList),
                       size_t(store.m_nMaxStudents) * kRecordSize);
}

// The count and every slot, unused ones too: what a failed step must leave.
std::string Snapshot(const CStudents& store) {
    return std::string(reinterpret_cast<const char*>(&store.m_nMaxStudents), sizeof store.m_nMaxStudents) +
           std::string(reinterpret_cast<const char*>(store.m_studList), sizeof store.m_studList);
}

// A text field as a text: up to its NUL, or all 64 bytes when it has none.
std::string_view FieldText(const char (&field)[64]) {
    return std::string_view(field, strnlen(field, sizeof field));
}

bool HoldsText(const char (&field)[64], std::string_view text) {
    return memchr(field, '\0', sizeof field) != nullptr && std::string_view(field) == text;
}

void CheckStore(const CStudents& store, const std::vector<CExpected>& expected,
                const std::optional<std::string>& file, bool tempMayRemain) {
    FUZZ_CHECK(store.m_nMaxStudents >= 0 && store.m_nMaxStudents <= 100);
    FUZZ_CHECK(size_t(store.m_nMaxStudents) == expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const CStudent& slot = store.m_studList[i];
        if (expected[i].loaded) {
            FUZZ_CHECK(SlotBytes(slot) == expected[i].bytes);
        } else {
            FUZZ_CHECK(HoldsText(slot.name, expected[i].name));
            FUZZ_CHECK(HoldsText(slot.dept, expected[i].dept));
            FUZZ_CHECK(slot.age == expected[i].age);
        }
    }
    FUZZ_CHECK(ReadFile() == file);
    FUZZ_CHECK(OtherFiles() == 0 || tempMayRemain);
}

/*** the steps ***/

class CStepReader {
public:
    explicit CStepReader(std::string_view steps) : m_steps(steps) {}
    bool Done() const {
        return m_pos >= m_steps.size();
    }
    uint8_t Byte() {
        return m_pos < m_steps.size() ? uint8_t(m_steps[m_pos++]) : 0;
    }
    int16_t Age() {
        unsigned low = Byte();
        return int16_t(uint16_t(low | unsigned(Byte()) << 8));
    }
    std::string_view Bytes(size_t count) {
        std::string_view bytes = m_steps.substr(std::min(m_pos, m_steps.size()), count);
        m_pos += count;
        return bytes;
    }

private:
    std::string_view m_steps;
    size_t m_pos = 0;
};

// A text argument: its own bytes (ended at the first NUL, as a C string is)
// or a field of an in-use slot.
struct CText {
    std::string own;
    const char (*field)[64] = nullptr;

    std::string_view Text() const {
        return field ? FieldText(*field) : std::string_view(own.c_str());
    }
    const char* Argument() const {
        return field ? *field : own.c_str();
    }
};

CText ReadText(CStepReader& reader, const CStudents& store, bool isName) {
    uint8_t spec = reader.Byte();
    if ((spec & 0x80) && store.m_nMaxStudents > 0) {
        const CStudent& slot = store.m_studList[(spec & 0x7F) % store.m_nMaxStudents];
        return {"", isName ? &slot.name : &slot.dept};
    }
    return {std::string(reader.Bytes(spec & 0x7F))};
}

int16_t LoadedCount(const std::optional<std::string>& file) {
    return file ? int16_t(Loaded(*file).size()) : 0;
}

bool HoldsTooMany(const std::optional<std::string>& file) {
    return file && file->size() / kRecordSize > 100;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CFuzzFileCalls fs;
    if (g_dir.empty())
        MakeFolder();
    if (size < 2)
        return 0;
    const bool noFile = data[0] == 1;
    const size_t stepsSize = std::min<size_t>(data[1], size - 2);
    CStepReader reader(std::string_view(reinterpret_cast<const char*>(data + 2), stepsSize));
    std::optional<std::string> onDisk;  // what the student file must hold
    if (!noFile)
        onDisk = std::string(reinterpret_cast<const char*>(data + 2 + stepsSize), size - 2 - stepsSize);
    SetUpFolder(onDisk);

    CStudents store(g_path.c_str(), fs);
    std::vector<CExpected> expected;
    FUZZ_CHECK(store.ReadRecords() == LoadedCount(onDisk));
    if (onDisk)
        expected = Loaded(*onDisk);
    bool tempMayRemain = false;  // a failed removal may have left one
    CheckStore(store, expected, onDisk, tempMayRemain);

    while (!reader.Done()) {
        const uint8_t step = reader.Byte();
        const bool fault = step & 0x08;
        const uint8_t first = fault ? reader.Byte() : 0;
        const uint8_t second = fault ? reader.Byte() : 0;
        const int firstFailing = fault ? 1 + (first & 63) : 0;
        const int secondFailing = second & 31;
        const int16_t count = store.m_nMaxStudents;
        const std::string before = Snapshot(store);
        std::vector<CExpected> after = expected;
        COutcome status = COutcome::Ok();
        const bool tableIsUtf8 = FileIsUtf8(onDisk);
        bool mixesSets = false;  // the change would put text that is not ASCII beside another set
        switch (step & 7) {
        case 0:
        case 1: {
            int16_t age = reader.Age();
            CText name = ReadText(reader, store, true);
            CText dept = ReadText(reader, store, false);
            after.push_back(Filled(name.Text(), age, dept.Text()));
            mixesSets = !tableIsUtf8 && (!IsAscii(after.back().name) || !IsAscii(after.back().dept));
            fs.FailCalls(firstFailing, secondFailing);
            status = store.AddRecord(name.Argument(), age, dept.Argument());
            // A fault may stop the add before it could tell.
            FUZZ_CHECK(!status.Is(COutcome::CKind::kFull) || count == 100);
            FUZZ_CHECK(status.Is(COutcome::CKind::kFull) || count < 100 || HoldsTooMany(onDisk) || fault);
            break;
        }
        case 2:
        case 3: {
            uint8_t at = reader.Byte();
            int16_t age = reader.Age();
            CText name = ReadText(reader, store, true);
            CText dept = ReadText(reader, store, false);
            if (count == 0)
                continue;
            const int16_t pos = int16_t(at % count);
            after[size_t(pos)] = Filled(name.Text(), age, dept.Text());
            mixesSets =
                !tableIsUtf8 && (!IsAscii(after[size_t(pos)].name) || !IsAscii(after[size_t(pos)].dept));
            fs.FailCalls(firstFailing, secondFailing);
            status = store.EditRecord(pos, name.Argument(), age, dept.Argument());
            break;
        }
        case 4:
        case 5: {
            uint8_t at = reader.Byte();
            if (count == 0)
                continue;
            const int16_t pos = int16_t(at % count);
            after.erase(after.begin() + pos);
            fs.FailCalls(firstFailing, secondFailing);
            status = store.DeleteRecord(pos);
            break;
        }
        case 6:
            fs.FailCalls(firstFailing, secondFailing);
            status = store.WriteRecords();
            break;
        default:  // no fault is armed for a plain load
            FUZZ_CHECK(store.ReadRecords() == LoadedCount(onDisk));
            if (onDisk)
                expected = Loaded(*onDisk);
            CheckStore(store, expected, onDisk, tempMayRemain);
            continue;
        }
        // A save by a new temporary file first removed what earlier ones
        // left behind, unless it could not list them; a save through the
        // spare, or one refused or failed before that, left it where it was.
        tempMayRemain = (tempMayRemain && (!fs.TempMade() || fs.ListFailed())) || fs.UnlinkFailed();
        fs.Disarm();
        const bool refusedForTooMany = HoldsTooMany(onDisk) && (step & 7) != 6;
        // A save whose folder sync failed, and whose undo failed too, is in
        // the file all the same: the table keeps it.
        if (status.saved() != CSaved::kNotSaved) {
            FUZZ_CHECK(status.ok() || (fault && status.systemCode() == EIO));
            FUZZ_CHECK(!refusedForTooMany);
            FUZZ_CHECK(!mixesSets);
            expected = after;
            onDisk = TableBytes(store);
        } else {
            FUZZ_CHECK(status.Is(COutcome::CKind::kFull) ||
                       (refusedForTooMany && status.Is(COutcome::CKind::kTooMany)) ||
                       (mixesSets && status.Is(COutcome::CKind::kNotUtf8)) ||
                       (fault && status.systemCode() == EIO));
            FUZZ_CHECK(Snapshot(store) == before);
            std::optional<std::string> now = ReadFile();
            FUZZ_CHECK(now == onDisk || now == TableBytes(store));
            onDisk = now;
        }
        CheckStore(store, expected, onDisk, tempMayRemain);
    }
    return 0;
}
