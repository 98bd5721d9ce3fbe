#include "records/students.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "records/data_path.h"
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

void FillSlot(CStudent& slot, const char* name, int16_t age, const char* dept) {
    CopyText(slot.name, name);
    CopyText(slot.dept, dept);
    slot.age = age;
}

/*** saving ***/

CStatus Save(CFileSystem& fs, const CStudents& store, bool* replaced) {
    if (store.m_fileName[0] == '\0') {  // the name did not fit
        return CStatus::SystemError(ENAMETOOLONG);
    }
    return ReplaceFile(fs, store.m_fileName, store.m_studList,
                       static_cast<size_t>(store.m_nMaxStudents) * sizeof(CStudent), replaced,
                       store.MissingFolder());
}

// Saves a change just made to the table; when the save fails, `undo` puts
// the table back exactly as it was. If the new file had already taken the
// old one's place (only the folder sync failed after the rename), the old
// table is saved once more, so that the file is as it was too. Should that
// save fail as well before its own rename, the file keeps the change: `redo`
// makes the table equal to it again, and the change counts as saved, for
// the file does hold it.
template <typename Undo, typename Redo>
CStatus SaveOrUndo(CFileSystem& fs, CStudents& store, Undo undo, Redo redo) {
    bool replaced = false;
    CStatus status = Save(fs, store, &replaced);
    if (status.ok()) {
        return status;
    }
    undo();
    if (!replaced) {
        return status;
    }
    bool restored = false;
    Save(fs, store, &restored);
    if (restored) {
        return status;
    }
    redo();
    return CStatus::Ok();
}

}  // namespace

/*** the store ***/

CStudents::CStudents(const char* filename) : CStudents(filename, CFileSystem::Default()) {}

// A name that does not fit stays empty, so every load and save fails rather
// than reach some other file.
CStudents::CStudents(const char* filename, CFileSystem& fs)
    : m_nMaxStudents(0), m_studList(), m_fs(&fs), m_missingFolder(CMissingFolder::kMake) {
    MapDataPath(filename, m_fileName, sizeof m_fileName);
}

bool CStudents::UseFileAsGiven(const char* path) {
    m_missingFolder = CMissingFolder::kFail;
    const int n = snprintf(m_fileName, sizeof m_fileName, "%s", path);
    if (n < 0 || static_cast<size_t>(n) >= sizeof m_fileName) {
        m_fileName[0] = '\0';
        return false;
    }
    return true;
}

int16_t CStudents::ReadRecords() {
    if (m_fileName[0] == '\0') {
        errno = ENAMETOOLONG;
        return 0;
    }
    FILE* file = fopen(m_fileName, "rb");
    if (!file) {
        return 0;
    }
    int16_t nTotalRecordsRead = 0;
    CStudent scratch;
    while (nTotalRecordsRead < kCapacity) {
        if (feof(file)) {
            break;
        }
        size_t nBytesRead = fread(&scratch, 1, sizeof scratch, file);
        if (nBytesRead < sizeof scratch) {  // a trailing part record is dropped
            break;
        }
        m_studList[nTotalRecordsRead] = scratch;
        ++nTotalRecordsRead;
    }
    fclose(file);
    m_nMaxStudents = nTotalRecordsRead;
    return nTotalRecordsRead;
}

CStatus CStudents::WriteRecords() {
    return Save(*m_fs, *this, nullptr);
}

CStatus CStudents::AddRecord(const char* name, int16_t age, const char* dept) {
    if (m_nMaxStudents >= kCapacity) {
        return CStatus::Full();
    }
    const int16_t pos = m_nMaxStudents;
    const CStudent before = m_studList[pos];
    FillSlot(m_studList[pos], name, age, dept);
    ++m_nMaxStudents;
    const CStudent added = m_studList[pos];
    return SaveOrUndo(
        *m_fs, *this,
        [&] {
            m_studList[pos] = before;
            m_nMaxStudents = pos;
        },
        [&] {
            m_studList[pos] = added;
            m_nMaxStudents = pos + 1;
        });
}

CStatus CStudents::EditRecord(int16_t pos, const char* name, int16_t age, const char* dept) {
    const CStudent before = m_studList[pos];
    FillSlot(m_studList[pos], name, age, dept);
    const CStudent after = m_studList[pos];
    return SaveOrUndo(
        *m_fs, *this, [&] { m_studList[pos] = before; }, [&] { m_studList[pos] = after; });
}

CStatus CStudents::DeleteRecord(int16_t pos) {
    const CStudent removed = m_studList[pos];
    auto remove = [&] {
        --m_nMaxStudents;
        memmove(&m_studList[pos], &m_studList[pos + 1],
                static_cast<size_t>(m_nMaxStudents - pos) * sizeof(CStudent));
    };
    remove();
    return SaveOrUndo(
        *m_fs, *this,
        [&] {
            memmove(&m_studList[pos + 1], &m_studList[pos],
                    static_cast<size_t>(m_nMaxStudents - pos) * sizeof(CStudent));
            m_studList[pos] = removed;
            ++m_nMaxStudents;
        },
        remove);
}
