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

} // namespace

QCoro::Task<MainWindow *> startUp(MyApp &app, StartUpOptions options)
{
    DbHelper &db = DbHelper::instance();
    const bool opened = co_await db.init(options.storeDir);
    if (!opened) {
        qCWarning(lcStartUp).noquote() << "the local database could not be opened:" << db.errorString();
        // A minimal window of the default size, only to carry the alert.
        QPointer<MainWindow> window = new MainWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->applyWindowOptions(DbHelper::defaultWindowSize());
        OverlayHost::install(window);
        app.setMainWindow(window);
        showAndFocus(window);
        co_await showAlertDialog(dbFailureMessage());
        if (window)
            window->close();
        if (options.quitOnDbFailure)
            QCoreApplication::exit(1);
        co_return nullptr;
    }

    const QSizeF size = co_await db.getWindowSize();

    auto *window = new MainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Built inside the window: a page built alone and then moved in has every style sheet below it
    // worked out a second time.
    window->setContent(options.makeHome ? options.makeHome() : new HomePage(window));
    OverlayHost::install(window);
    app.setMainWindow(window);
    window->applyWindowOptions(size);

    // The service client shows nothing itself: its failures become the overlay's toasts.
    HttpMgr::instance().setPresenter([](const HttpResult &failure) { showToast(failureNotice(failure)); });
    HttpMgr::instance().init();

    showAndFocus(window);
    co_return window;
}
