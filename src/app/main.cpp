#include "build_settings.h"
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
    QCoreApplication::setApplicationVersion(QString::fromUtf8(BuildSettings::appVersion));
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(BuildSettings::appTitle));

    MyApp myApp;
    startUp(myApp); // runs on the event loop; the window shows itself when ready
    const int code = QApplication::exec();
    // The page stores an edit still being counted when it goes away, so it must go before the store closes;
    // then every queued change reaches the disk before leaving.
    delete myApp.mainWindow();
    DbHelper::instance().close();
    return code;
}
