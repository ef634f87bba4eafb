#pragma once

#include <QMetaType>
#include <QString>

// A write the store could not make, as the writer is told about it.
struct StoreFailure {
    QString operation; // the DbHelper call, e.g. "saveArticle", "setKV"
    int sqliteCode = 0; // extended result code
    QString reason; // the engine's own text
    int systemErrno = 0; // the OS error behind an I/O failure, when the engine knows it

    // No room left to write: SQLITE_FULL, or an I/O error the OS gave as "no space".
    bool diskFull() const;
};

Q_DECLARE_METATYPE(StoreFailure)
