/* A shim for tests, loaded into the real program with LD_PRELOAD: every
 * iconv_open fails with ENOMEM, as on a system out of memory. */
#include <errno.h>
#include <iconv.h>

iconv_t iconv_open(const char* to, const char* from) {
    (void)to;
    (void)from;
    errno = ENOMEM;
    return (iconv_t)-1;
}
