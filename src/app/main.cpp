#include "app_fonts.h"
#include "command_line.h"
#include "db_helper.h"
#include "my_app.h"
#include "start_up.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    nameApplication();
    if (const std::optional<int> code = answerCommandLine(argc, argv))
        return *code;
    AppFonts::prepareInBackground(); // beside the toolkit's start, on another core
    QApplication app(argc, argv);
    if (const std::optional<int> code = rejectUnknownArguments(QCoreApplication::arguments()))
        return *code;

    const StartUpOptions options;
    QCoro::Task<bool> opening = beginOpeningStore(options);
    MyApp myApp;
    startUp(myApp, options, std::move(opening)); // runs on the event loop; the window shows itself when ready
    const int code = QApplication::exec();
    // The page stores an edit still being counted when it goes away, so it must go before the store closes;
    // then every queued change reaches the disk before leaving.
    delete myApp.mainWindow();
    DbHelper::instance().close();
    return code;
}
