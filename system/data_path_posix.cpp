#include "system/data_path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/fits.h"

namespace {

// An unset variable and an empty one mean the same: no value.
const char* EnvValue(const char* variable) {
    const char* value = getenv(variable);
    return value && value[0] ? value : nullptr;
}

// The XDG base directory rules count only an absolute path: a relative one
// would move the file with the current folder, so it counts as unset.
const char* AbsolutePathIn(const char* variable) {
    const char* value = EnvValue(variable);
    return value && value[0] == '/' ? value : nullptr;
}

}  // namespace

bool MapDataPath(const char* name, char* out, size_t outSize) {
    if (outSize == 0) {
        return false;
    }
    int n;
    if (!IsDriveCRoot(name)) {
        n = snprintf(out, outSize, "%s", name);
    } else if (const char* dataHome = AbsolutePathIn("XDG_DATA_HOME")) {
        n = snprintf(out, outSize, "%s/studentdb/%s", dataHome, name + 3);
    } else if (const char* home = EnvValue("HOME")) {
        n = snprintf(out, outSize, "%s/.local/share/studentdb/%s", home, name + 3);
    } else {
        n = snprintf(out, outSize, "./%s", name + 3);
    }
    if (!io::Fits(n, outSize)) {
        out[0] = '\0';
        return false;
    }
    if (IsDriveCRoot(name)) {
        // Only the part that came from the name: the data folder's own
        // path is the system's and stays as it is.
        for (char* p = out + (static_cast<size_t>(n) - strlen(name + 3)); *p; ++p) {
            if (*p == '\\') {
                *p = '/';
            }
        }
    }
    return true;
}

const char kDataFolderInWords[] = "$XDG_DATA_HOME/studentdb (or ~/.local/share/studentdb)";
