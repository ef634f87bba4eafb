/*
 * Judges whether a failed write ran out of space, from the primary result code and the OS errno.
 */
#include "store_failure.h"

#include <sqlite3.h>

#include <cerrno>

bool StoreFailure::diskFull() const
{
    // The low byte of an extended code is its primary code.
    if ((sqliteCode & 0xff) == SQLITE_FULL)
        return true;
    if ((sqliteCode & 0xff) != SQLITE_IOERR)
        return false;
#ifdef Q_OS_WIN
    return systemErrno == 112 /* ERROR_DISK_FULL */ || systemErrno == 39 /* ERROR_HANDLE_DISK_FULL */;
#else
    return systemErrno == ENOSPC || systemErrno == EDQUOT;
#endif
}
