// The outcome of a change to the store: saved, or not saved and why.
#pragma once

class CStatus {
public:
    static CStatus Ok() {
        return CStatus(kOk, 0);
    }
    static CStatus Full() {
        return CStatus(kFull, 0);
    }
    // A failed system call; `errnum` is the errno it left.
    static CStatus SystemError(int errnum) {
        return CStatus(kSystemError, errnum);
    }

    bool ok() const {
        return m_code == kOk;
    }
    bool IsFull() const {
        return m_code == kFull;
    }
    int errnum() const {
        return m_errnum;
    }

    // The reason in words: the system's text for the error ("Not a
    // directory"), or "The student list is full". Empty when ok().
    const char* Reason() const;

private:
    enum Code {
        kOk,
        kFull,
        kSystemError
    };
    CStatus(Code code, int errnum) : m_code(code), m_errnum(errnum) {}

    Code m_code;
    int m_errnum;
};
