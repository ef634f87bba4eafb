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
    // The page stores an edit still being counted when it goes away, so it must go before the store closes;
    // then every queued change reaches the disk before leaving.
    delete myApp.mainWindow();
    DbHelper::instance().close();
    return code;
}
