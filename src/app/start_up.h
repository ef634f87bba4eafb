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

// Opens the store, reads the window size, brings up the window with the home page and the overlay host,
// and prepares the service client. Completes with the window once it is shown, or with nullptr after a
// database failure has been shown and confirmed (the window is closed then).
QCoro::Task<MainWindow *> startUp(MyApp &app, StartUpOptions options = {});
