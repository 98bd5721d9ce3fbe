#include "store/students.h"

#include <cstdio>
#include <cstring>

#include "io/fits.h"
#include "store/system_outcome.h"
#include "system/system.h"
#include "text/utf8.h"

namespace {

/*** texts ***/

constexpr size_t kTextSize = sizeof(CStudent::name);
static_assert(sizeof(CStudent::dept) == kTextSize);

// How many bytes of `text` a field keeps: all of them when there are at most
// 63, else 63 cut back to a whole UTF-8 character. Reads at most 64 bytes of
// `text`.
size_t FieldLength(const char* text) {
    size_t len = strnlen(text, kTextSize);
    return len < kTextSize ? len : utf8::CutLength(text, kTextSize - 1);
}

// Zeroes the bytes behind the NUL too, so no tail of a longer text that the
// slot held before travels into the file. `text` may be the field itself.
void CopyText(char (&field)[kTextSize], const char* text) {
    size_t length = FieldLength(text);
    memmove(field, text, length);
    memset(field + length, 0, kTextSize - length);
}

bool IsUtf8Text(const char (&text)[kTextSize]) {
    return utf8::IsValid(text, strnlen(text, kTextSize));
}

bool IsAsciiText(const char (&text)[kTextSize]) {
    const size_t length = strnlen(text, kTextSize);
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

void FillSlot(CStudent& slot, const char* name, int16_t age, const char* dept) {
    CopyText(slot.name, name);
    CopyText(slot.dept, dept);
    slot.age = age;
}

/*** saving ***/

constexpr size_t Bytes(int16_t count) {
    return static_cast<size_t>(count) * sizeof(CStudent);
}

// True when slot `pos` of the table, as just read from the file, still holds
// the bytes `listed` that it held when the user chose it.
bool StillListed(const CStudents& store, int16_t pos, const CStudent& listed) {
    return pos < store.m_nMaxStudents && memcmp(&store.m_studList[pos], &listed, sizeof listed) == 0;
}

bool IsListed(const CStudents& store, int16_t pos) {
    return pos >= 0 && pos < store.m_nMaxStudents;
}

}  // namespace

/*** the store ***/

static_assert(CStudents::kPathSize == os::kMaxPath, "the store takes the paths the system takes");

CStudents::CStudents(const char* filename) : CStudents(filename, CFileCalls::Default()) {}

// A name that does not fit stays empty, so every load and save fails rather
// than reach some other file.
CStudents::CStudents(const char* filename, CFileCalls& calls)
    : m_nMaxStudents(0),
      m_studList(),
      m_files(calls),
      // A name mapped into the program's own data folder needs that folder
      // to be this user's alone; another name makes its folder as it is.
      m_missingFolder(IsDriveCRoot(filename) ? CMissingFolder::kMakeOwn : CMissingFolder::kMake),
      m_textsInUtf8(true),
      m_lastRead(COutcome::Ok()),
      m_dataFolder(COutcome::Ok()),
      m_scratch() {
    MapDataPath(filename, m_fileName, sizeof m_fileName);
}

CStudents::~CStudents() = default;

const char* DataFolderInWords() {
    return kDataFolderInWords;
}

bool CStudents::UseFileAsGiven(const char* path) {
    m_missingFolder = CMissingFolder::kFail;
    m_dataFolder = COutcome::Ok();
    *m_tableIs = {};
    const int n = snprintf(m_fileName, sizeof m_fileName, "%s", path);
    if (!io::Fits(n, sizeof m_fileName)) {
        m_fileName[0] = '\0';
        return false;
    }
    return true;
}

CStatus CStudents::Load(const CFileLock& file, int16_t* count, bool* tooMany, CFileInfo* read,
                        bool* partRecord) {
    *count = 0;
    *tooMany = false;
    size_t length = 0;
    CStatus status = m_files->ReadWhole(file, m_scratch, sizeof m_scratch, &length, read);
    if (!status.ok()) {
        return status;
    }
    if (partRecord != nullptr) {
        *partRecord = length % sizeof(CStudent) != 0;
    }
    const size_t records = length / sizeof(CStudent);  // a trailing part record is dropped
    if (records > static_cast<size_t>(kCapacity)) {
        *count = kCapacity;
        *tooMany = true;
        return CStatus::Ok();
    }
    *count = static_cast<int16_t>(records);
    return CStatus::Ok();
}

void CStudents::TakeLoaded(int16_t count) {
    memcpy(m_studList, m_scratch, Bytes(count));
    m_nMaxStudents = count;
}

// The load takes the lock shared, so it never reads a file that another
// copy is overwriting (a save overwrites the spare, which may be the file
// that a load opened before the last swap). Where the lock cannot be had
// for a reason the read would meet too (no folder, a file this user may
// not read), that read says why.
int16_t CStudents::ReadRecords() {
    if (m_fileName[0] == '\0') {
        m_lastRead = COutcome::SystemError(os::kNameTooLong);
        return 0;
    }
    const CFileLock lock = m_files->Lock(m_fileName, CMissingFolder::kFail, CLockMode::kShared, m_lockWait);
    m_dataFolder = m_missingFolder == CMissingFolder::kMakeOwn ? OutcomeOf(lock.CheckDataFolderOf(m_fileName))
                                                               : COutcome::Ok();
    int16_t count = 0;
    CFileInfo read;
    bool partRecord = false;
    bool tooMany = false;
    const CStatus status =
        lock.status().ok() ? Load(lock, &count, &tooMany, &read, &partRecord) : lock.status();
    if (IsNoFileYet(status, m_missingFolder)) {  // no file yet: no records
        m_lastRead = COutcome::Ok();
    } else {
        m_lastRead = !status.ok() ? OutcomeOf(status)
                     : tooMany    ? COutcome::Of(COutcome::CKind::kTooMany)
                     : partRecord ? COutcome::Of(COutcome::CKind::kPartRecord)
                                  : COutcome::Ok();
    }
    if (!status.ok()) {
        *m_tableIs = {};
        return 0;
    }
    TakeLoaded(count);
    CFileInfo locked;
    *m_tableIs = !tooMany && lock.Look(&locked).ok() ? locked : CFileInfo{};
    return count;
}

COutcome CStudents::WriteRecords() {
    CFileLock file = m_files->Lock(m_fileName, m_missingFolder, CLockMode::kExclusive, m_lockWait);
    if (!file.status().ok()) {
        return OutcomeOf(file.status());
    }
    const CReplaced saved = m_files->Replace(file, m_studList, Bytes(m_nMaxStudents));
    *m_tableIs = saved.savedAs;
    return OutcomeOf(saved.status);
}

// The one place where the student file changes. With the lock held, the
// file is read again and becomes the table, so the change starts from what
// the file holds now, whatever other copies saved since this one listed it.
// `apply` then changes the table, or refuses and changes nothing, and the
// table is saved. When the save fails, the table as read is put back. If
// the new file had already taken the old one's place (only the folder sync
// failed after the rename), the old table is saved once more, so that the
// file is as it was too. Should that save fail as well before its own
// rename, the file keeps the change, and so does the table: the change
// counts as saved, for the file does hold it, but not as safe on disk.
template <typename Apply>
COutcome CStudents::ChangeFile(Apply apply) {
    CFileLock file = m_files->Lock(m_fileName, m_missingFolder, CLockMode::kExclusive, m_lockWait);
    if (!file.status().ok()) {
        return OutcomeOf(file.status());
    }
    // `now` is the file as its locked descriptor shows it, which the save
    // goes by too.
    CFileInfo now;
    const CStatus looked = file.Look(&now);
    bool found = looked.ok();
    if (!found && !looked.Is(os::kNoSuchFile)) {  // the file locked, yet its state unknown
        return OutcomeOf(looked);
    }
    if (!(found && m_tableIs->SameState(now))) {
        int16_t count = 0;
        bool tooMany = false;
        CStatus loaded = Load(file, &count, &tooMany, &now);
        found = loaded.ok() && !tooMany;
        *m_tableIs = found ? now : CFileInfo{};
        if (IsNoFileYet(loaded, m_missingFolder)) {  // no file yet: no records
            loaded = CStatus::Ok();
        }
        if (!loaded.ok()) {
            return OutcomeOf(loaded);
        }
        TakeLoaded(count);
        if (tooMany) {
            return COutcome::Of(COutcome::CKind::kTooMany);
        }
    }

    const int16_t countRead = m_nMaxStudents;
    memcpy(m_scratch, m_studList, sizeof m_studList);
    const auto putBack = [&] {
        memcpy(m_studList, m_scratch, sizeof m_studList);
        m_nMaxStudents = countRead;
    };

    const COutcome applied = apply();
    if (!applied.ok()) {
        return applied;
    }
    const CReplaced saved = m_files->Replace(file, m_studList, Bytes(m_nMaxStudents), found ? &now : nullptr);
    *m_tableIs = saved.savedAs;
    if (saved.status.ok()) {
        return COutcome::Ok();
    }
    if (!saved.replaced) {
        putBack();
        return OutcomeOf(saved.status);
    }
    if (m_files->Replace(file, m_scratch, Bytes(countRead)).replaced) {
        putBack();
        return OutcomeOf(saved.status);
    }
    return COutcome::SavedUnsynced(saved.status.systemCode());
}

bool CStudents::TextsAreUtf8() const {
    for (int16_t i = 0; i < m_nMaxStudents; ++i) {
        if (!IsUtf8Text(m_studList[i].name) || !IsUtf8Text(m_studList[i].dept)) {
            return false;
        }
    }
    return true;
}

COutcome CStudents::CheckSameSet(const CStudent* records, int16_t count) const {
    if (!m_textsInUtf8) {
        return COutcome::Ok();
    }
    for (int16_t i = 0; i < count; ++i) {
        if (!IsAsciiText(records[i].name) || !IsAsciiText(records[i].dept)) {
            return TextsAreUtf8() ? COutcome::Ok() : COutcome::Of(COutcome::CKind::kNotUtf8);
        }
    }
    return COutcome::Ok();
}

COutcome CStudents::AddRecord(const char* name, int16_t age, const char* dept) {
    CStudent record{};
    FillSlot(record, name, age, dept);
    return AppendRecords(&record, 1);
}

COutcome CStudents::EditRecord(int16_t pos, const char* name, int16_t age, const char* dept) {
    if (!IsListed(*this, pos)) {
        return COutcome::SystemError(os::kInvalidArgument);
    }
    CStudent record{};
    FillSlot(record, name, age, dept);
    const CStudent listed = m_studList[pos];
    return ChangeFile([&] {
        if (!StillListed(*this, pos, listed)) {
            return COutcome::Of(COutcome::CKind::kChanged);
        }
        if (const COutcome sameSet = CheckSameSet(&record, 1); !sameSet.ok()) {
            return sameSet;
        }
        m_studList[pos] = record;
        return COutcome::Ok();
    });
}

COutcome CStudents::DeleteRecord(int16_t pos) {
    if (!IsListed(*this, pos)) {
        return COutcome::SystemError(os::kInvalidArgument);
    }
    const CStudent listed = m_studList[pos];
    return ChangeFile([&] {
        if (!StillListed(*this, pos, listed)) {
            return COutcome::Of(COutcome::CKind::kChanged);
        }
        --m_nMaxStudents;
        memmove(&m_studList[pos], &m_studList[pos + 1], Bytes(static_cast<int16_t>(m_nMaxStudents - pos)));
        return COutcome::Ok();
    });
}

COutcome CStudents::AppendRecords(const CStudent* records, int16_t count) {
    if (count < 0) {
        return COutcome::SystemError(os::kInvalidArgument);
    }
    return ChangeFile([&] {
        if (count > kCapacity - m_nMaxStudents) {
            return COutcome::Of(COutcome::CKind::kFull);
        }
        if (const COutcome sameSet = CheckSameSet(records, count); !sameSet.ok()) {
            return sameSet;
        }
        memcpy(&m_studList[m_nMaxStudents], records, Bytes(count));
        m_nMaxStudents = static_cast<int16_t>(m_nMaxStudents + count);
        return COutcome::Ok();
    });
}

COutcome CStudents::ReplaceRecords(const CStudent* records, int16_t count) {
    if (count < 0) {
        return COutcome::SystemError(os::kInvalidArgument);
    }
    return ChangeFile([&] {
        if (count > kCapacity) {
            return COutcome::Of(COutcome::CKind::kFull);
        }
        memcpy(m_studList, records, Bytes(count));
        m_nMaxStudents = count;
        return COutcome::Ok();
    });
}

void CStudents::RemoveSpareFile() {
    m_files->RemoveSpare();
}
