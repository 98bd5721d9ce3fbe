#include "transfer/lock_notice.h"

#include "io/text_out.h"

namespace {

// The line stays: an error stream cannot take it back, and the command's
// own outcome follows it.
void WriteWaiting(bool waiting, void* context) {
    if (waiting) {
        auto* err = static_cast<FILE*>(context);
        // A line that cannot be written takes nothing from the command.
        (void)io::PrintToStream(err, "%s\n", kWaitingForLock);
        (void)fflush(err);  // shown while the wait goes on, whatever the stream's buffering
    }
}

}  // namespace

CLockWait NoticeOnErrorStream(FILE* err, std::chrono::milliseconds giveUpAfter) {
    CLockWait wait;
    wait.giveUpAfter = giveUpAfter;
    wait.notice = WriteWaiting;
    wait.context = err;
    return wait;
}
