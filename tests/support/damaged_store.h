#pragma once
// A store the app made and left closed, then damaged inside its articles' pages, away from everything
// opening reads: only the check that reads the whole file finds it.
#include "await_task.h"
#include "db_helper.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

inline bool makeDamagedStore(const QString &dir)
{
    DbHelper &db = DbHelper::instance();
    if (!await(db.init(dir)))
        return false;
    for (int i = 0; i < 8; ++i) {
        Article article;
        article.title = QStringLiteral("长文 ") + QString::number(i);
        article.content = QString(20'000, QChar(0x5B57 + i));
        await(db.saveArticle(article));
    }
    db.close();
    QFile file(QDir(dir).filePath(QStringLiteral("yanqi.db")));
    if (!file.open(QIODevice::ReadWrite) || file.size() < 32 * 4096)
        return false;
    // A page of an article body near the end: its overflow chain now points nowhere.
    return file.seek(file.size() - 4 * 4096) && file.write(QByteArray(4096, '\x5a')) == 4096;
}
