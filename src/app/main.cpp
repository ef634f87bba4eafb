#include "db_helper.h"
#include "my_app.h"
#include "start_up.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(u"yanqi"_s);
    QCoreApplication::setApplicationName(u"yanqi"_s);
    QCoreApplication::setApplicationVersion(u"1.0.1"_s);
    QGuiApplication::setApplicationDisplayName(u"砚栖"_s);

    MyApp myApp;
    startUp(myApp); // runs on the event loop; the window shows itself when ready
    const int code = QApplication::exec();
    // Every change was queued as it was made; let the queue reach the disk before leaving.
    DbHelper::instance().close();
    return code;
}
