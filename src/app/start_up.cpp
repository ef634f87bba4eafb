#include "start_up.h"

#include "db_helper.h"
#include "dialog_kit.h"
#include "home_page.h"
#include "http_mgr.h"
#include "main_window.h"
#include "my_app.h"
#include "overlay_host.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcStartUp, "yanqi.startup")

QString dbFailureMessage()
{
    return u"初始化本地数据库失败，请检查系统版本"_s;
}

namespace {

void showAndFocus(MainWindow *window)
{
    window->show();
    window->activateWindow();
}

// The stored window size, or the default one when it cannot be read.
QCoro::Task<QSizeF> storedWindowSize()
{
    try {
        co_return co_await DbHelper::instance().getWindowSize();
    } catch (const std::exception &e) {
        if (DbHelper::instance().isOpen()) // a store that did not open is told of by itself
            qCWarning(lcStartUp) << "reading the window size failed:" << e.what();
        co_return DbHelper::defaultWindowSize();
    }
}

// A minimal window of the default size, only to carry the store's failure alert; once it is confirmed the
// window closes and, when asked, the app ends.
QCoro::Task<> showStoreFailure(MyApp &app, bool quit)
{
    QPointer<MainWindow> alertWindow = new MainWindow;
    alertWindow->setAttribute(Qt::WA_DeleteOnClose);
    alertWindow->applyWindowOptions(DbHelper::defaultWindowSize());
    OverlayHost::install(alertWindow);
    app.setMainWindow(alertWindow);
    showAndFocus(alertWindow);
    co_await showAlertDialog(dbFailureMessage());
    if (alertWindow)
        alertWindow->close();
    if (quit)
        QCoreApplication::exit(1);
}

} // namespace

QCoro::Task<bool> beginOpeningStore(const StartUpOptions &options)
{
    return DbHelper::instance().init(options.storeDir);
}

QCoro::Task<MainWindow *> startUp(MyApp &app, StartUpOptions options)
{
    QCoro::Task<bool> opening = beginOpeningStore(options);
    co_return co_await startUp(app, std::move(options), std::move(opening));
}

QCoro::Task<MainWindow *> startUp(MyApp &app, StartUpOptions options, QCoro::Task<bool> opening)
{
    DbHelper &db = DbHelper::instance();
    // The store opens on its own thread while the page is built here: building it reads nothing stored
    // (its flows start when it is first shown), and the two together are most of the time to the first frame.
    // The window size is asked for now, right behind the opening, so it is there when the page is.
    QCoro::Task<QSizeF> sizing = storedWindowSize();
    QPointer<MainWindow> window = new MainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Built inside the window: a page built alone and then moved in has every style sheet below it
    // worked out a second time.
    window->setContent(options.makeHome ? options.makeHome() : new HomePage(window));
    const bool opened = co_await opening;
    if (!opened) {
        delete window.data();
        qCWarning(lcStartUp).noquote() << "the local database could not be opened:" << db.errorString();
        co_await showStoreFailure(app, options.quitOnDbFailure);
        co_return nullptr;
    }

    const QSizeF size = co_await sizing;
    if (!window)
        co_return nullptr;
    OverlayHost::install(window);
    app.setMainWindow(window);
    window->applyWindowOptions(size);

    // The service client shows nothing itself: its failures become the overlay's toasts.
    HttpMgr::instance().setPresenter([](const HttpResult &failure) { showToast(failureNotice(failure)); });
    HttpMgr::instance().init();

    // The check of the whole store file that opening may leave: queued before anything the page asks of the
    // store once shown, so it runs first, and the first frame does not wait for it.
    QCoro::Task<bool> verifying = db.verify();
    showAndFocus(window);
    if (co_await verifying)
        co_return window;
    // Gone at once, before the answers to the page's own requests (failed now) come back to it.
    delete window.data();
    qCWarning(lcStartUp).noquote() << "the local database is damaged:" << db.errorString();
    co_await showStoreFailure(app, options.quitOnDbFailure);
    co_return nullptr;
}
