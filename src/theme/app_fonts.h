#pragma once

#include <QFont>
#include <QIcon>
#include <QString>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QColor;
class QPainter;
class QRectF;

// The one way to the application font "Oppo" and to the Material Icons glyphs.
namespace AppFonts {

// Starts reading the system's font configuration on a thread of its own, so that it runs beside the
// toolkit's own start; ensureLoaded waits for it. Call once, before the application object is made;
// does nothing where the system has no such configuration to read (Windows).
void prepareInBackground();

// Registers the bundled text font once (the icon font is registered when iconFont is first called); safe
// to call again. Returns false when a bundled font is missing or could not be loaded.
bool ensureLoaded();

// The family of the installed font file (path, family) that is the given font file, or empty: the
// same size and the same first 64 KB, where the table directories carry every table's checksum.
std::string installedCopyFamily(std::string_view font,
                                const std::vector<std::pair<std::string, std::string>> &installed);

// The family the bundled icon font is registered under: its own name would clash with a system copy.
QString iconFamily();

// The family name the whole program uses for text.
QString oppoFamily();

// The bundled text font's own family name (what "Oppo" stands for); empty when it could not be loaded.
QString textFamily();

// "Oppo" at the given point size (the widget's default when size <= 0) and weight. The font names the
// family "Oppo" stands for (textFamily()); "Oppo" itself resolves to it too.
QFont oppo(double pointSize = 0, int weight = QFont::Normal);

// The icon font at the given pixel size; draw a glyph by its ligature name, for example "search".
QFont iconFont(int pixelSize);

// Draws the Material glyph of the ligature name centred in the rectangle at the pixel size, in the
// painter's pen colour, as drawing the name in iconFont(pixelSize) would. The glyph is found from the
// font's ligature table, not by shaping the name, and every size shares one font engine.
void drawIcon(QPainter &painter, const QRectF &rect, const QString &name, int pixelSize);

// A pixmap icon of a Material glyph (by ligature name) in one colour.
QIcon icon(const QString &name, const QColor &color, int pixelSize = 24);

// A Material glyph drawn only when the icon is painted, at the size asked for, in the palette's button
// text colour: nothing is rendered for an icon that is never shown.
QIcon glyphIcon(const QString &name);

} // namespace AppFonts
