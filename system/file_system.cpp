#include "system/file_system.h"

CFileSystem& CFileSystem::Default() {
    static CFileSystem real;
    return real;
}
