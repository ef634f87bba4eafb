// A bare QWidget program, built on its own against the widgets module alone: what a start costs with
// nothing of the app loaded, for bench_app to set beside the app's.
#include "first_paint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    FirstPaint firstPaint;
    app.installEventFilter(&firstPaint);
    QWidget window;
    window.resize(800, 500);
    window.show();
    return QApplication::exec();
}
