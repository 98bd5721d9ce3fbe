/*
 * Binds the shared error codes to errno values, so ErrorText can hand them straight to strerror.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "records/system.h"

namespace os {

const int kNoSuchFile = ENOENT;
const int kAlreadyExists = EEXIST;
// Equals kInvalidArgument, so only the call that failed tells the two apart.
const int kNotALink = EINVAL;
const int kTooManyLinks = ELOOP;
const int kInterrupted = EINTR;
const int kNameTooLong = ENAMETOOLONG;
const int kIsFolder = EISDIR;
const int kIoError = EIO;
const int kInvalidArgument = EINVAL;
const int kNotPermitted = EPERM;

const char* ErrorText(int code) {
    return strerror(code);
}

bool IsPathSeparator(char c) {
    return c == '/';
}

}  // namespace os
