/*
 * Renders a BodyEditor with six numbered lines at a 14-pixel font, opens its find panel searching
 * a two-character term, and saves a grab of the widget to the first argument's path, or
 * editor.png. It exits with 1 if the window is never exposed or the image cannot be saved.
 */
#include "app_fonts.h"
#include "body_editor.h"
#include "find_controller.h"

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

// Writes a PNG of the body editor (line pitch, find panel) to the path given as the first argument.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppFonts::ensureLoaded();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"editor.png"_s;
    BodyEditor editor;
    editor.resize(520, 300);
    editor.setEditorFontPixelSize(14);
    QString text;
    for (int i = 0; i < 6; ++i)
        text += u"\u7B2C%1\u6BB5\uFF1A\u5728\u5199\u4F5C\u7684\u65F6\u5019\uFF0C\u6211\u4EEC\u9700\u8981\u5BFB\u627E\u5408\u9002\u7684\u7D20\u6750\uFF0C\u8BA9\u6587\u7AE0\u66F4\u52A0\u751F\u52A8\u3002Line %1 with some words.\n"_s.arg(i + 1);
    editor.loadText(text);
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor))
        return 1;
    editor.openFindPanel(true);
    editor.findController()->setFindText(u"\u7D20\u6750"_s);
    // The pause lets the search and the highlighting repaint finish before the grab.
    QTest::qWait(200);
    return editor.grab().save(out) ? 0 : 1;
}
