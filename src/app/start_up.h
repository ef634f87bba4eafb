#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class MainWindow;
class MyApp;
class QWidget;

struct StartUpOptions {
    QString storeDir;            // empty: the application-support folder
    bool quitOnDbFailure = true; // end the event loop once the failure alert is confirmed
    // Builds the main screen; the home page by default.
    std::function<QWidget *()> makeHome;
};

// The message shown when the local database cannot be opened.
QString dbFailureMessage();

// Begins opening the store on its own thread, for startUp. Begun before the app object is made, the
// store's disk work runs while the fonts are read as well as while the page is built.
QCoro::Task<bool> beginOpeningStore(const StartUpOptions &options);

// Opens the store (or awaits the opening begun above), reads the window size, brings up the window with
// the home page and the overlay host, and prepares the service client. Completes with the window once it
// is shown and the store has passed the check left to run behind the first frame, or with nullptr after a
// database failure has been shown and confirmed (the window is closed then).
QCoro::Task<MainWindow *> startUp(MyApp &app, StartUpOptions options, QCoro::Task<bool> opening);
QCoro::Task<MainWindow *> startUp(MyApp &app, StartUpOptions options = {});
