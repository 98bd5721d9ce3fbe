#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "io/fits.h"
#include "system/data_path.h"
#include "system/wide_path_windows.h"

namespace {

// The user's local application data folder in UTF-8; false when the system
// names none or it does not fit.
bool LocalAppDataFolder(char* out, size_t outSize) {
    PWSTR folder = nullptr;
    bool ok = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder) == S_OK &&
              os::NarrowText(folder, out, outSize);
    CoTaskMemFree(folder);
    return ok;
}

// On Windows "C:\folder\file" is a real path: only a name right in the
// root, as the program names its file, stands for the data folder.
bool IsLegacyName(const char* name) {
    return IsDriveCRoot(name) && strpbrk(name + 3, "\\/") == nullptr;
}

}  // namespace

bool MapDataPath(const char* name, char* out, size_t outSize) {
    if (outSize == 0) {
        return false;
    }
    char folder[MAX_PATH * 3];
    int n;
    if (!IsLegacyName(name)) {
        n = snprintf(out, outSize, "%s", name);
    } else if (LocalAppDataFolder(folder, sizeof folder)) {
        n = snprintf(out, outSize, "%s\\studentdb\\%s", folder, name + 3);
    } else {
        n = snprintf(out, outSize, ".\\%s", name + 3);
    }
    if (!io::Fits(n, outSize)) {
        out[0] = '\0';
        return false;
    }
    return true;
}

const char kDataFolderInWords[] = "%LOCALAPPDATA%\\studentdb";
