#pragma once
// File system of a source or destination; fsOther for every type the
// others do not name (xfs, tmpfs, fuse, ...), which must not get FAT's limits.
// Stored by ordinal: append only.
enum class TFileSystem { fsNotAvail, fsNtfs, fsExtFat, fsLtfs, fsRemote, fsReFS, fsBTRFS, fsCryptomat, fsExt4, fsFat, fsOther };
