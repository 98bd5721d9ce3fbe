#include "store/student_file_reader.h"

#include "store/system_outcome.h"
#include "system/system.h"

CStudentFileReader::CStudentFileReader() : CStudentFileReader(CFileCalls::Default()) {}

CStudentFileReader::CStudentFileReader(CFileCalls& calls)
    : m_files(calls), m_fd(-1), m_copy(nullptr), m_status(CStatus::Ok()) {}

CStudentFileReader::~CStudentFileReader() {
    if (m_copy) {
        (void)fclose(m_copy);  // only read from, and gone once closed
    }
    if (m_fd >= 0) {
        m_files->Close(m_fd);
    }
}

bool CStudentFileReader::Open(const char* path, CMissingFolder missingFolder) {
    std::optional<CFileLock>& lock = *m_lock;
    lock.emplace(m_files->calls(), path, CMissingFolder::kFail, CLockMode::kShared, m_wait);
    const CStatus& locked = lock->status();
    CStatus status = locked.ok() ? m_files->Open(*lock, &m_fd) : locked;
    if (status.ok()) {
        ReadWhole();
    }
    if (m_rest != CRest::kFile) {
        if (m_fd >= 0) {
            m_files->Close(m_fd);
            m_fd = -1;
        }
        lock.reset();
    }
    if (!status.ok() && !IsNoFileYet(status, missingFolder)) {
        if (status.Is(CStatus::CKind::kNoFolder)) {  // the room holds any path the store takes and any reason
            const int folder = static_cast<int>(os::SplitPath(path).folderLength);
            (void)snprintf(m_folderReason, sizeof m_folderReason, "%.*s: %s", folder, path,
                           status.SystemText());
        }
        return Fail(status);
    }
    return !Failed();
}

// One record from the student file; `*got` says whether a whole one came.
bool CStudentFileReader::ReadFromFile(CStudent* record, bool* got) {
    size_t size = 0;
    if (const CStatus read = m_files->ReadAll(m_fd, record, sizeof *record, &size); !read.ok()) {
        return Fail(read);
    }
    *got = size == sizeof *record;
    return true;
}

// The first records into the reader's table; the rest, if any, into the
// temporary copy, or left in the file when no copy can be written.
void CStudentFileReader::ReadWhole() {
    bool got = false;
    while (m_heldCount < kHeld) {
        if (!ReadFromFile(&m_held[m_heldCount], &got) || !got) {
            return;
        }
        ++m_heldCount;
    }
    CStudent record;
    if (!ReadFromFile(&record, &got) || !got) {
        return;
    }
    m_copy = tmpfile();
    bool copied = m_copy != nullptr;
    while (copied && got) {
        copied = fwrite(&record, sizeof record, 1, m_copy) == 1;
        if (copied && !ReadFromFile(&record, &got)) {
            return;
        }
    }
    if (copied && fflush(m_copy) == 0) {
        m_rest = CRest::kCopy;
        rewind(m_copy);
        return;
    }
    if (m_copy) {
        (void)fclose(m_copy);  // a copy that could not be written is given up, not read
        m_copy = nullptr;
    }
    if (const CStatus moved = m_files->calls().Seek(m_fd, sizeof m_held); !moved.ok()) {
        Fail(moved);
        return;
    }
    m_rest = CRest::kFile;
}

bool CStudentFileReader::Next(CStudent* record) {
    if (Failed()) {
        return false;
    }
    if (m_next < m_heldCount) {
        *record = m_held[m_next++];
        return true;
    }
    bool got = false;
    switch (m_rest) {
    case CRest::kCopy:
        got = fread(record, sizeof *record, 1, m_copy) == 1;
        // stdio's errno is the C runtime's code, not the system's.
        if (!got && ferror(m_copy)) {
            return Fail(CStatus::SystemError(os::kIoError));
        }
        return got;
    case CRest::kFile:
        return ReadFromFile(record, &got) && got;
    case CRest::kNone:
        break;
    }
    return false;
}

bool CStudentFileReader::Rewind() {
    m_next = 0;
    switch (m_rest) {
    case CRest::kCopy:
        rewind(m_copy);
        return true;
    case CRest::kFile: {
        const CStatus moved = m_files->calls().Seek(m_fd, sizeof m_held);
        return moved.ok() || Fail(moved);
    }
    case CRest::kNone:
        break;
    }
    return true;
}

bool CStudentFileReader::Failed() const {
    return !m_status->ok();
}

COutcome CStudentFileReader::outcome() const {
    return OutcomeOf(*m_status);
}

bool CStudentFileReader::Fail(CStatus status) {
    *m_status = status;
    return false;
}
