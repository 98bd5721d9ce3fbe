// (to be written: the seam to the file system used by the save)
#pragma once
class CFileSystem;
