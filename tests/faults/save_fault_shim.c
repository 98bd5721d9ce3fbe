/* A shim for tests, loaded into the real program with LD_PRELOAD: it makes
 * one step of a save or a load fail, or stops the program right before it,
 * as the environment says. Only calls on the student file's folder and on the files
 * in it are counted and touched; everything else (the terminal above all)
 * goes straight through.
 *
 *   STUDENTDB_FAIL_DIR     the folder (required; without it nothing happens)
 *   STUDENTDB_FAIL_STEP    the step, or several as "step,step@nth", by the
 *                          names of tests/support/file_call_steps.h; the shim
 *                          sees the C library's calls beneath the program's
 *                          CFileCalls, and knows these of them:
 *                            create   mkstemp/mkostemp of a file in the folder,
 *                                     or an exclusive open of a temporary
 *                                     name (".tmp-") in it
 *                            createnew an exclusive open of any other name in
 *                                     the folder (the spare, made)
 *                            openwrite open of a file in the folder for
 *                                     writing (the spare, reused)
 *                            chmod    fchmod of such a file
 *                            truncate ftruncate of it
 *                            write    write to it
 *                            fsync    fsync of it
 *                            datasync fdatasync of it
 *                            close    close of it (which still closes it)
 *                            rename   rename from or to a file in the folder
 *                            exchange renameat2 of two names in the folder
 *                            opendir  open of the folder itself (for its sync,
 *                                     and its lock while there is no file)
 *                            syncdir  fsync of the folder
 *                            opentolock open of a file in the folder to lock
 *                                     it (for reading, not following a link)
 *                            open     another open of a file in the folder to
 *                                     read it, or a dup of one opened so
 *                            read     read from a file opened so
 *                          A step of any other name is never hit.
 *   STUDENTDB_FAIL_NTH     which call of the step is hit, from 1 (default 1)
 *   STUDENTDB_FAIL_TIMES   how many calls in a row are hit (default 1)
 *   STUDENTDB_FAIL_ERRNO   ENOSPC, EIO, EACCES or a number (default EIO)
 *   STUDENTDB_FAIL_ACTION  "fail" (default), or "stop": the program stops
 *                          itself with SIGSTOP before the call, and makes it
 *                          as usual once continued, so that a test can kill
 *                          it at exactly that point
 *   STUDENTDB_FAIL_LOG     a file where each hit appends its step's name
 *   STUDENTDB_FAIL_ARM     a file: until it exists, no call is counted, so a
 *                          test that makes it right before the input that
 *                          starts a change counts the steps from there
 */
#define _GNU_SOURCE
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_call_steps.h"

enum step {
#define STEP_ID(id, name) STEP_##id,
    STUDENTDB_FILE_CALL_STEPS(STEP_ID)
#undef STEP_ID
    STEP_COUNT
};

static const char* const step_names[STEP_COUNT] = {
#define STEP_NAME(id, name) name,
    STUDENTDB_FILE_CALL_STEPS(STEP_NAME)
#undef STEP_NAME
};

#define MAX_FAULTS 8

struct fault {
    enum step step;
    long first; /* the first call hit, 1-based */
};

static struct {
    int ready;
    char dir[1024];
    size_t dir_len;
    struct fault faults[MAX_FAULTS];
    int fault_count;
    long times;
    int errnum;
    int stop;
    char log[1024];
    char arm[1024];
    int armed;
    long calls[STEP_COUNT];
} config;

/* The descriptors of the folder's files and of the folder, as opened. */
enum kind {
    NONE,
    FILE_IN_DIR,
    FILE_READ,
    THE_DIR
};
#define MAX_FDS 64
static enum kind fd_kinds[MAX_FDS];

static enum kind kind_of(int fd) {
    return fd >= 0 && fd < MAX_FDS ? fd_kinds[fd] : NONE;
}

static void set_kind(int fd, enum kind kind) {
    if (fd >= 0 && fd < MAX_FDS) {
        fd_kinds[fd] = kind;
    }
}

/* ---- the real calls ---- */

#define REAL(name, type) ((type)real_symbol(#name))

/* dlsym hands back a function as an object pointer; ISO C has no cast
   between the two, so the pointer's bytes are copied into a function
   pointer, which POSIX guarantees to work. */
typedef void (*any_function)(void);

static any_function real_symbol(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == NULL) {
        abort();
    }
    any_function function;
    memcpy(&function, &symbol, sizeof function);
    return function;
}

/* ---- configuration ---- */

static int parse_errno(const char* text) {
    static const struct {
        const char* name;
        int value;
    } names[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},     {"EACCES", EACCES}, {"EDQUOT", EDQUOT},
                 {"EROFS", EROFS},   {"EPERM", EPERM}, {"EINTR", EINTR},   {"EINVAL", EINVAL}};
    if (text == NULL || *text == '\0') {
        return EIO;
    }
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        if (strcmp(text, names[i].name) == 0) {
            return names[i].value;
        }
    }
    return atoi(text) > 0 ? atoi(text) : EIO;
}

static long parse_count(const char* text, long fallback) {
    return text != NULL && atol(text) > 0 ? atol(text) : fallback;
}

static void add_faults(const char* list, long nth) {
    char copy[256];
    snprintf(copy, sizeof copy, "%s", list);
    for (char *save = NULL, *item = strtok_r(copy, ",", &save); item != NULL;
         item = strtok_r(NULL, ",", &save)) {
        char* at = strchr(item, '@');
        long first = nth;
        if (at != NULL) {
            *at = '\0';
            first = parse_count(at + 1, nth);
        }
        for (int s = 0; s < STEP_COUNT; ++s) {
            if (strcmp(item, step_names[s]) == 0 && config.fault_count < MAX_FAULTS) {
                config.faults[config.fault_count].step = (enum step)s;
                config.faults[config.fault_count].first = first;
                ++config.fault_count;
            }
        }
    }
}

__attribute__((constructor)) static void configure(void) {
    const char* dir = getenv("STUDENTDB_FAIL_DIR");
    if (dir == NULL || *dir == '\0' || strlen(dir) >= sizeof config.dir) {
        return;
    }
    strcpy(config.dir, dir);
    config.dir_len = strlen(dir);
    while (config.dir_len > 1 && config.dir[config.dir_len - 1] == '/') {
        config.dir[--config.dir_len] = '\0';
    }
    const char* steps = getenv("STUDENTDB_FAIL_STEP");
    if (steps != NULL) {
        add_faults(steps, parse_count(getenv("STUDENTDB_FAIL_NTH"), 1));
    }
    config.times = parse_count(getenv("STUDENTDB_FAIL_TIMES"), 1);
    config.errnum = parse_errno(getenv("STUDENTDB_FAIL_ERRNO"));
    const char* action = getenv("STUDENTDB_FAIL_ACTION");
    config.stop = action != NULL && strcmp(action, "stop") == 0;
    const char* log = getenv("STUDENTDB_FAIL_LOG");
    if (log != NULL) {
        snprintf(config.log, sizeof config.log, "%s", log);
    }
    const char* arm = getenv("STUDENTDB_FAIL_ARM");
    if (arm != NULL) {
        snprintf(config.arm, sizeof config.arm, "%s", arm);
    }
    config.armed = config.arm[0] == '\0';
    config.ready = 1;
}

/* ---- matching ---- */

static int is_dir(const char* path) {
    return config.ready && path != NULL && strcmp(path, config.dir) == 0;
}

/* A file right in the folder, not in a folder below it. */
static int is_in_dir(const char* path) {
    return config.ready && path != NULL && strncmp(path, config.dir, config.dir_len) == 0 &&
           path[config.dir_len] == '/' && strchr(path + config.dir_len + 1, '/') == NULL;
}

static void note(enum step step) {
    if (config.log[0] == '\0') {
        return;
    }
    int fd = REAL(open, int (*)(const char*, int, ...))(config.log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                                                        0600);
    if (fd < 0) {
        return;
    }
    char line[32];
    int n = snprintf(line, sizeof line, "%s%s\n", step_names[step], config.stop ? " stop" : "");
    (void)!REAL(write, ssize_t(*)(int, const void*, size_t))(fd, line, (size_t)n);
    REAL(close, int (*)(int))(fd);
}

/* Counts a call of `step` on the folder; true when it is to fail (errno
 * set). When the action is to stop, stops here and lets the call go on. */
static int hit(enum step step) {
    if (!config.armed) {
        config.armed = access(config.arm, F_OK) == 0;
        if (!config.armed) {
            return 0;
        }
    }
    long call = ++config.calls[step];
    for (int i = 0; i < config.fault_count; ++i) {
        const struct fault* f = &config.faults[i];
        if (f->step != step || call < f->first || call >= f->first + config.times) {
            continue;
        }
        note(step);
        if (config.stop) {
            raise(SIGSTOP);
            return 0;
        }
        errno = config.errnum;
        return 1;
    }
    return 0;
}

/* A name in the folder: a whole path into it, or a name relative to the
 * folder's own descriptor. */
static int is_in_dir_at(int dir, const char* name) {
    if (dir == AT_FDCWD || (name != NULL && name[0] == '/')) {
        return is_in_dir(name);
    }
    return config.ready && name != NULL && kind_of(dir) == THE_DIR && strchr(name, '/') == NULL &&
           strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

/* ---- create ---- */

static int created(const char* templ, int fd) {
    if (fd >= 0 && is_in_dir(templ)) {
        set_kind(fd, FILE_IN_DIR);
    }
    return fd;
}

int mkstemp(char* templ) {
    if (is_in_dir(templ) && hit(STEP_Create)) {
        return -1;
    }
    return created(templ, REAL(mkstemp, int (*)(char*))(templ));
}

int mkstemp64(char* templ) {
    if (is_in_dir(templ) && hit(STEP_Create)) {
        return -1;
    }
    return created(templ, REAL(mkstemp64, int (*)(char*))(templ));
}

int mkostemp(char* templ, int flags) {
    if (is_in_dir(templ) && hit(STEP_Create)) {
        return -1;
    }
    return created(templ, REAL(mkostemp, int (*)(char*, int))(templ, flags));
}

int mkostemp64(char* templ, int flags) {
    if (is_in_dir(templ) && hit(STEP_Create)) {
        return -1;
    }
    return created(templ, REAL(mkostemp64, int (*)(char*, int))(templ, flags));
}

/* ---- the folder's open ---- */

/* An open of a file right in the folder for reading only. */
static int is_file_read(const char* path, int flags) {
    return is_in_dir(path) && (flags & O_ACCMODE) == O_RDONLY && (flags & (O_DIRECTORY | O_CREAT)) == 0;
}

static mode_t mode_argument(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

/* An open for writing of a file right in the folder (the spare). */
static int opens_file_to_write(const char* path, int flags) {
    return is_in_dir(path) && (flags & O_DIRECTORY) == 0 && (flags & O_ACCMODE) != O_RDONLY;
}

static int opened(const char* path, int flags, int fd) {
    if (fd >= 0) {
        set_kind(fd, is_dir(path) && (flags & O_DIRECTORY) != 0 ? THE_DIR
                     : is_file_read(path, flags)                ? FILE_READ
                     : opens_file_to_write(path, flags)         ? FILE_IN_DIR
                                                                : NONE);
    }
    return fd;
}

/* The step of an open of a file in the folder, told by its flags as the
 * program's calls ask them: the lock's open never follows a link, and the
 * spare is made exclusively. */
static enum step read_step(int flags) {
    return (flags & O_NOFOLLOW) != 0 ? STEP_OpenToLock : STEP_OpenRead;
}

static enum step write_step(int flags) {
    return (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) ? STEP_CreateNew : STEP_OpenWrite;
}

/* True when this open, of the folder itself or of one of its files, is to
 * fail (errno set). */
static int open_fails(const char* path, int flags) {
    return (is_dir(path) && (flags & O_DIRECTORY) != 0 && hit(STEP_OpenDir)) ||
           (is_file_read(path, flags) && hit(read_step(flags))) ||
           (opens_file_to_write(path, flags) && hit(write_step(flags)));
}

#define OPEN_BODY(real_name)                  \
    va_list args;                             \
    va_start(args, flags);                    \
    mode_t mode = mode_argument(flags, args); \
    va_end(args);                             \
    if (open_fails(path, flags))              \
        return -1;                            \
    return opened(path, flags, REAL(real_name, int (*)(const char*, int, ...))(path, flags, mode))

int open(const char* path, int flags, ...) {
    OPEN_BODY(open);
}
int open64(const char* path, int flags, ...) {
    OPEN_BODY(open64);
}

int __open_2(const char* path, int flags) {
    if (open_fails(path, flags)) {
        return -1;
    }
    return opened(path, flags, REAL(__open_2, int (*)(const char*, int))(path, flags));
}

int __open64_2(const char* path, int flags) {
    if (open_fails(path, flags)) {
        return -1;
    }
    return opened(path, flags, REAL(__open64_2, int (*)(const char*, int))(path, flags));
}

/* The same opens relative to a folder's descriptor: a temporary file made
 * there is a create, a file opened there for reading or writing is told as
 * one opened by its whole path. */
static int is_temp_create(int dir, const char* name, int flags) {
    return is_in_dir_at(dir, name) && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) &&
           strstr(name, ".tmp-") != NULL;
}

static int openat_fails(int dir, const char* name, int flags) {
    if (dir == AT_FDCWD || name[0] == '/') {
        return open_fails(name, flags);
    }
    if (!is_in_dir_at(dir, name)) {
        return 0;
    }
    if (is_temp_create(dir, name, flags)) {
        return hit(STEP_Create);
    }
    if ((flags & O_DIRECTORY) != 0) {
        return 0;
    }
    return (flags & O_ACCMODE) == O_RDONLY ? ((flags & O_CREAT) == 0 && hit(read_step(flags)))
                                           : hit(write_step(flags));
}

static int openat_opened(int dir, const char* name, int flags, int fd) {
    if (dir == AT_FDCWD || name[0] == '/') {
        return opened(name, flags, fd);
    }
    if (fd >= 0) {
        const int in_dir = is_in_dir_at(dir, name) && (flags & O_DIRECTORY) == 0;
        set_kind(fd, !in_dir                            ? NONE
                     : is_temp_create(dir, name, flags) ? FILE_IN_DIR
                     : (flags & O_ACCMODE) == O_RDONLY  ? FILE_READ
                                                        : FILE_IN_DIR);
    }
    return fd;
}

#define OPENAT_BODY(real_name)                \
    va_list args;                             \
    va_start(args, flags);                    \
    mode_t mode = mode_argument(flags, args); \
    va_end(args);                             \
    if (openat_fails(dir, name, flags))       \
        return -1;                            \
    return openat_opened(dir, name, flags,    \
                         REAL(real_name, int (*)(int, const char*, int, ...))(dir, name, flags, mode))

int openat(int dir, const char* name, int flags, ...) {
    OPENAT_BODY(openat);
}
int openat64(int dir, const char* name, int flags, ...) {
    OPENAT_BODY(openat64);
}

int __openat_2(int dir, const char* name, int flags) {
    if (openat_fails(dir, name, flags)) {
        return -1;
    }
    return openat_opened(dir, name, flags,
                         REAL(__openat_2, int (*)(int, const char*, int))(dir, name, flags));
}

int __openat64_2(int dir, const char* name, int flags) {
    if (openat_fails(dir, name, flags)) {
        return -1;
    }
    return openat_opened(dir, name, flags,
                         REAL(__openat64_2, int (*)(int, const char*, int))(dir, name, flags));
}

/* A second descriptor of a file read is read as the first, and is the
 * store's open of the locked file to read it ("open"). */
int dup(int fd) {
    if (kind_of(fd) == FILE_READ && hit(STEP_OpenRead)) {
        return -1;
    }
    int copy = REAL(dup, int (*)(int))(fd);
    if (copy >= 0) {
        set_kind(copy, kind_of(fd));
    }
    return copy;
}

/* ---- calls on descriptors ---- */

int fchmod(int fd, mode_t mode) {
    if (kind_of(fd) == FILE_IN_DIR && hit(STEP_Chmod)) {
        return -1;
    }
    return REAL(fchmod, int (*)(int, mode_t))(fd, mode);
}

ssize_t write(int fd, const void* data, size_t size) {
    if (kind_of(fd) == FILE_IN_DIR && hit(STEP_Write)) {
        return -1;
    }
    return REAL(write, ssize_t(*)(int, const void*, size_t))(fd, data, size);
}

ssize_t read(int fd, void* data, size_t size) {
    if (kind_of(fd) == FILE_READ && hit(STEP_Read)) {
        return -1;
    }
    return REAL(read, ssize_t(*)(int, void*, size_t))(fd, data, size);
}

int ftruncate(int fd, off_t size) {
    if (kind_of(fd) == FILE_IN_DIR && hit(STEP_Truncate)) {
        return -1;
    }
    return REAL(ftruncate, int (*)(int, off_t))(fd, size);
}

static int sync_fails(int fd, enum step file_step) {
    enum kind kind = kind_of(fd);
    return (kind == FILE_IN_DIR && hit(file_step)) || (kind == THE_DIR && hit(STEP_SyncDir));
}

int fsync(int fd) {
    if (sync_fails(fd, STEP_Sync)) {
        return -1;
    }
    return REAL(fsync, int (*)(int))(fd);
}

int fdatasync(int fd) {
    if (sync_fails(fd, STEP_DataSync)) {
        return -1;
    }
    return REAL(fdatasync, int (*)(int))(fd);
}

/* As on Linux, a failed close has still closed the descriptor. */
int close(int fd) {
    enum kind kind = kind_of(fd);
    set_kind(fd, NONE);
    int fails = kind == FILE_IN_DIR && hit(STEP_Close);
    int saved = errno;
    int rc = REAL(close, int (*)(int))(fd);
    if (!fails) {
        return rc;
    }
    errno = saved;
    return -1;
}

/* ---- rename ---- */

int rename(const char* from, const char* to) {
    if ((is_in_dir(from) || is_in_dir(to)) && hit(STEP_Rename)) {
        return -1;
    }
    return REAL(rename, int (*)(const char*, const char*))(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    if ((is_in_dir_at(from_dir, from) || is_in_dir_at(to_dir, to)) && hit(STEP_Rename)) {
        return -1;
    }
    return REAL(renameat, int (*)(int, const char*, int, const char*))(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
    if ((is_in_dir_at(from_dir, from) || is_in_dir_at(to_dir, to)) && hit(STEP_Exchange)) {
        return -1;
    }
    return REAL(renameat2, int (*)(int, const char*, int, const char*, unsigned int))(from_dir, from, to_dir,
                                                                                      to, flags);
}
