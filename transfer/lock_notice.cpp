#include "transfer/lock_notice.h"

namespace {

// The line stays: an error stream cannot take it back, and the command's
// own outcome follows it.
void WriteWaiting(bool waiting, void* context) {
    if (waiting) {
        auto* err = static_cast<FILE*>(context);
        // A line that cannot be written takes nothing from the command.
        (void)fputs("Waiting for another program to finish with the student file...\n", err);
        (void)fflush(err);
    }
}

}  // namespace

CLockWait NoticeOnErrorStream(FILE* err) {
    CLockWait wait;
    wait.notice = WriteWaiting;
    wait.context = err;
    return wait;
}
