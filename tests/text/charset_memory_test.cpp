// A set the system lacks the memory to open: iconv_open is taken over in
// this test program, so that it fails as the system would. It hands every
// other call on to the system's own.
#ifndef _WIN32

#include <dlfcn.h>
#include <iconv.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "text/charset.h"

namespace {

// The call of iconv_open that is to fail, from 1; 0: none.
int g_failingCall = 0;
int g_calls = 0;

}  // namespace

extern "C" iconv_t iconv_open(const char* to, const char* from) {
    if (g_failingCall != 0 && ++g_calls == g_failingCall) {
        errno = ENOMEM;
        return reinterpret_cast<iconv_t>(-1);
    }
    void* symbol = dlsym(RTLD_NEXT, "iconv_open");
    iconv_t (*real)(const char*, const char*) = nullptr;
    memcpy(&real, &symbol, sizeof real);
    return real(to, from);
}

namespace {

TEST(CharsetMemory, ASetThatCannotBeOpenedForLackOfMemorySaysSoAndKeepsTheSetBefore) {
    for (int failing : {1, 2}) {  // either way of the conversion
        SCOPED_TRACE(failing);
        CCharset charset;
        ASSERT_TRUE(charset.Open("CP437"));
        g_failingCall = failing;
        g_calls = 0;
        int failure = 0;
        const bool opened = charset.Open("CP850", &failure);
        g_failingCall = 0;
        EXPECT_FALSE(opened);
        EXPECT_EQ(failure, ENOMEM);
        EXPECT_STREQ(charset.Name(), "CP437");
        EXPECT_TRUE(charset.Open("CP850", &failure)) << "the failure was not the system's";
    }
}

}  // namespace

#endif
