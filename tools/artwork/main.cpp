// Draws the picture assets of 砚栖: the logo (the mark on a deep orange disc-friendly square), the bare
// mark on a transparent background, the usage-tips picture that shows the app's own layout, and with
// --icons <dir> the desktop icon in every hicolor size.
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <cstdio>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

const QColor deepOrange = QColor::fromRgb(0xFF5722u);
const QColor deepOrangeDark = QColor::fromRgb(0xE64A19u);
const QColor deepOrangeLight = QColor::fromRgb(0xFF7A50u);

QString g_family;

QFont cjk(qreal pixelSize, int weight = QFont::Normal)
{
    QFont font(g_family);
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(QFont::Weight(weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The glyph as a path, so it can be filled like any other shape and emboldened with a stroke.
QPainterPath glyphPath(const QString &text, const QRectF &box, qreal pixelSize)
{
    QPainterPath path;
    path.addText(0, 0, cjk(pixelSize), text);
    const QRectF bounds = path.boundingRect();
    path.translate(box.center() - bounds.center());
    return path;
}

// The mark in a square box: an ink stone seen from above, a crescent ink pool at its head and the
// character 砚 on its grinding face. Drawn in one colour; the pool's inner shade is cut out.
void drawMark(QPainter &p, const QRectF &box, const QColor &ink)
{
    const qreal u = box.width() / 100.0;
    auto rect = [&](qreal x, qreal y, qreal w, qreal h) {
        return QRectF(box.left() + x * u, box.top() + y * u, w * u, h * u);
    };

    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    // The stone: a solid slab; everything else is carved out of it.
    QPainterPath slab;
    slab.addRoundedRect(rect(16, 6, 68, 88), 16 * u, 16 * u);

    // A fine groove inside the edge: the raised rim around the grinding face.
    QPainterPath rimOuter;
    rimOuter.addRoundedRect(rect(23, 13, 54, 74), 10 * u, 10 * u);
    QPainterPath rimInner;
    rimInner.addRoundedRect(rect(26, 16, 48, 68), 7.5 * u, 7.5 * u);
    QPainterPath groove = rimOuter.subtracted(rimInner);

    // The ink pool at the head of the stone.
    QPainterPath pool;
    pool.addEllipse(rect(34, 22, 32, 12));

    // The character on the grinding face, emboldened by a stroke of its own width.
    const QPainterPath glyph = glyphPath(u"砚"_s, rect(28, 40, 44, 40), 38 * u);
    QPainterPathStroker stroker;
    stroker.setWidth(1.8 * u);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(Qt::RoundCap);
    const QPainterPath boldGlyph = glyph.united(stroker.createStroke(glyph)).simplified();

    QPainterPath carved = slab.subtracted(groove).subtracted(pool).subtracted(boldGlyph);
    p.fillPath(carved, ink);
    p.restore();
}

QImage makeLogo(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Full square: the app shows it clipped to a circle, so the mark sits inside the inscribed circle.
    QLinearGradient fill(0, 0, size, size);
    fill.setColorAt(0.0, deepOrangeLight);
    fill.setColorAt(0.55, deepOrange);
    fill.setColorAt(1.0, deepOrangeDark);
    p.fillRect(image.rect(), fill);
    QRadialGradient glow(QPointF(size * 0.3, size * 0.22), size * 0.7);
    glow.setColorAt(0.0, QColor(255, 255, 255, 46));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(image.rect(), glow);
    const qreal markSize = size * 0.62;
    drawMark(p, QRectF((size - markSize) / 2, (size - markSize) / 2, markSize, markSize), Qt::white);
    return image;
}

QImage makeLogoCore(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    drawMark(p, QRectF(0, 0, size, size), deepOrange);
    return image;
}

// ---- the usage-tips picture

struct Palette {
    QColor window = QColor::fromRgb(0x1A110Fu);
    QColor bar = QColor::fromRgb(0x231917u);
    QColor panel = QColor::fromRgb(0x271D1Bu);
    QColor card = QColor::fromRgb(0x322825u);
    QColor field = QColor::fromRgb(0x3D322Fu);
    QColor text = QColor::fromRgb(0xF1DFDAu);
    QColor muted = QColor::fromRgb(0xD8C2BCu);
    QColor faint = QColor::fromRgb(0x53433Fu);
    QColor primary = QColor::fromRgb(0xFFB5A0u);
    QColor secondary = QColor::fromRgb(0xE7BDB2u);
    QColor accent = deepOrange;
};

void text(QPainter &p, const QRectF &r, const QString &s, qreal px, const QColor &c, int flags = Qt::AlignLeft | Qt::AlignVCenter,
          int weight = QFont::Normal)
{
    p.setFont(cjk(px, weight));
    p.setPen(c);
    p.drawText(r, flags, s);
}

// A line of body text as a soft bar, as seen from a little distance.
void textBar(QPainter &p, qreal x, qreal y, qreal w, const QColor &c, qreal h = 7)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(x, y, w, h), h / 2, h / 2);
}

void callout(QPainter &p, QPointF target, QPointF labelAt, const QString &label, const Palette &pal)
{
    p.setPen(QPen(pal.accent, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawLine(labelAt, target);
    p.setBrush(pal.accent);
    p.setPen(Qt::NoPen);
    p.drawEllipse(target, 4.5, 4.5);
    p.setFont(cjk(15, QFont::Medium));
    const qreal w = p.fontMetrics().horizontalAdvance(label) + 26;
    const QRectF badge(labelAt.x() - w / 2, labelAt.y() - 15, w, 30);
    p.setBrush(pal.accent);
    p.drawRoundedRect(badge, 15, 15);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, label);
}

QImage makeTips()
{
    const Palette pal;
    const int W = 960, H = 600;
    QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    // Window.
    // Room above the window for the labels that point into it.
    const QRectF win(20, 64, W - 40, H - 84);
    QPainterPath winPath;
    winPath.addRoundedRect(win, 14, 14);
    p.fillPath(winPath, pal.window);
    p.setClipPath(winPath);

    // Top bar: logo, menus, layout button, window buttons.
    const QRectF bar(win.left(), win.top(), win.width(), 46);
    p.fillRect(bar, pal.bar);
    drawMark(p, QRectF(bar.left() + 14, bar.top() + 8, 30, 30), deepOrange);
    const QStringList menus{u"文件"_s, u"文章"_s, u"设置"_s, u"账号"_s, u"帮助"_s};
    qreal mx = bar.left() + 60;
    for (const QString &m : menus) {
        text(p, QRectF(mx, bar.top(), 48, bar.height()), m, 15, pal.text, Qt::AlignCenter);
        mx += 52;
    }
    // Layout button (a dashboard glyph) then minimise, maximise, close.
    const qreal bx = bar.right() - 170;
    p.setPen(Qt::NoPen);
    p.setBrush(pal.secondary);
    const QPointF d(bx + 12, bar.top() + 15);
    p.drawRoundedRect(QRectF(d.x(), d.y(), 7, 9), 1.5, 1.5);
    p.drawRoundedRect(QRectF(d.x(), d.y() + 11, 7, 5), 1.5, 1.5);
    p.drawRoundedRect(QRectF(d.x() + 9, d.y(), 7, 5), 1.5, 1.5);
    p.drawRoundedRect(QRectF(d.x() + 9, d.y() + 7, 7, 9), 1.5, 1.5);
    p.setPen(QPen(pal.muted, 1.8, Qt::SolidLine, Qt::RoundCap));
    const qreal wy = bar.center().y();
    p.drawLine(QPointF(bar.right() - 122, wy), QPointF(bar.right() - 108, wy));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(bar.right() - 78, wy - 7, 14, 14));
    p.drawLine(QPointF(bar.right() - 34, wy - 7), QPointF(bar.right() - 20, wy + 7));
    p.drawLine(QPointF(bar.right() - 34, wy + 7), QPointF(bar.right() - 20, wy - 7));

    // Left: the material search panel.
    const QRectF panel(win.left(), bar.bottom(), 330, win.bottom() - bar.bottom());
    p.fillRect(panel, pal.panel);
    const QRectF search(panel.left() + 14, panel.top() + 14, panel.width() - 28, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.field);
    p.drawRoundedRect(search, 20, 20);
    p.setPen(QPen(pal.secondary, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(search.left() + 22, search.center().y() - 1), 6.5, 6.5);
    p.drawLine(QPointF(search.left() + 27, search.center().y() + 4), QPointF(search.left() + 31, search.center().y() + 8));
    text(p, search.adjusted(42, 0, 0, 0), u"春天 希望"_s, 15, pal.text);
    const QStringList cards{u"春风拂过原野，万物在细雨中悄然苏醒……"_s, u"希望是一粒种子，埋在心里便会发芽……"_s,
                            u"时光在窗前流淌，我们在字里行间相遇……"_s};
    qreal cy = search.bottom() + 14;
    for (int i = 0; i < 3; ++i) {
        const QRectF card(panel.left() + 14, cy, panel.width() - 28, 104);
        p.setPen(Qt::NoPen);
        p.setBrush(pal.card);
        p.drawRoundedRect(card, 10, 10);
        text(p, QRectF(card.left() + 14, card.top() + 10, card.width() - 28, 24), cards.at(i), 14, pal.text);
        textBar(p, card.left() + 14, card.top() + 46, card.width() - 40, pal.faint);
        textBar(p, card.left() + 14, card.top() + 62, card.width() - 70, pal.faint);
        textBar(p, card.left() + 14, card.top() + 78, card.width() - 120, pal.faint);
        cy = card.bottom() + 10;
    }
    text(p, QRectF(panel.left(), panel.bottom() - 34, panel.width(), 24), u"‹   第 1 / 8 页   ›"_s, 14, pal.muted,
         Qt::AlignCenter);

    // Divider and the editing area.
    p.fillRect(QRectF(panel.right(), panel.top(), 2, panel.height()), pal.faint);
    const QRectF editor(panel.right() + 2, bar.bottom(), win.right() - panel.right() - 2, panel.height());
    text(p, QRectF(editor.left() + 32, editor.top() + 22, editor.width() - 64, 34), u"春日随笔"_s, 24, pal.text,
         Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.secondary);
    p.drawRoundedRect(QRectF(editor.right() - 56, editor.top() + 26, 26, 26), 6, 6);
    p.setPen(QPen(pal.window, 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF ex(editor.right() - 43, editor.top() + 31);
    p.drawLine(ex, ex + QPointF(0, 12));
    p.drawLine(ex + QPointF(-5, 7), ex + QPointF(0, 12));
    p.drawLine(ex + QPointF(5, 7), ex + QPointF(0, 12));
    const qreal lineTop = editor.top() + 78;
    const qreal pitch = 24;
    const qreal widths[] = {0.92, 0.97, 0.88, 0.55, 0.0, 0.0, 0.95, 0.9, 0.97, 0.72, 0.0, 0.93, 0.6};
    for (int i = 0; i < int(std::size(widths)); ++i) {
        if (widths[i] > 0)
            textBar(p, editor.left() + 32, lineTop + i * pitch, (editor.width() - 64) * widths[i], pal.faint, 8);
    }
    // The caret where a card's text goes in, at the end of the tenth line.
    const QPointF caret(editor.left() + 32 + (editor.width() - 64) * 0.72 + 5, lineTop + 9 * pitch - 5);
    p.fillRect(QRectF(caret.x(), caret.y(), 2, 18), pal.primary);

    // Bottom tool bar.
    const QRectF foot(editor.left(), editor.bottom() - 38, editor.width(), 38);
    p.fillRect(foot, pal.bar);
    text(p, foot.adjusted(20, 0, 0, 0), u"段落 12   字数 860"_s, 13, pal.muted);
    text(p, foot.adjusted(0, 0, -20, 0), u"使用技巧   反馈"_s, 13, pal.muted, Qt::AlignRight | Qt::AlignVCenter);
    p.setClipping(false);

    // Callouts.
    callout(p, QPointF(search.right() - 24, search.top() + 6), QPointF(430, 32), u"输入关键词，搜索素材"_s, pal);
    callout(p, QPointF(bx + 20, bar.top() + 8), QPointF(bx + 20, 32), u"布局切换"_s, pal);
    callout(p, QPointF(editor.right() - 56, editor.top() + 39), QPointF(editor.right() - 150, editor.top() + 39),
            u"导出为文件"_s, pal);
    const QPointF cardLabel(editor.left() + 190, lineTop + 4.5 * pitch + 4);
    p.setPen(QPen(pal.accent, 2, Qt::DashLine, Qt::RoundCap));
    p.drawLine(cardLabel, caret + QPointF(0, 9));
    p.setPen(Qt::NoPen);
    p.setBrush(pal.accent);
    p.drawEllipse(caret + QPointF(1, 9), 4.5, 4.5);
    callout(p, QPointF(panel.right() - 26, search.bottom() + 14 + 52), cardLabel, u"点击卡片，插入到光标处"_s, pal);
    return image;
}

// The desktop icon: the logo on a disc, as the app shows it, with a little room around it so it sits
// well among other icons. Drawn at each size rather than scaled, so the small ones stay sharp.
QImage makeAppIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const qreal margin = size >= 48 ? size / 16.0 : 0.5;
    const QRectF disc(margin, margin, size - 2 * margin, size - 2 * margin);
    QPainterPath circle;
    circle.addEllipse(disc);
    p.setClipPath(circle);
    p.drawImage(disc, makeLogo(qMax(64, size)));
    return image;
}

// A contact sheet: the logos at the sizes the app shows them, on the dark and the light top bar.
QImage makePreview(const QImage &logo, const QImage &core)
{
    QImage sheet(520, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&sheet);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.fillRect(QRect(0, 0, 260, 200), QColor::fromRgb(0x231917u));
    p.fillRect(QRect(260, 0, 260, 200), QColor::fromRgb(0xFFF1EDu));
    p.drawImage(QRectF(20, 20, 34, 34), core);
    p.drawImage(QRectF(80, 20, 72, 72), core);
    for (int x : {280, 360}) {
        const int d = x == 280 ? 22 : 72;
        QPainterPath circle;
        circle.addEllipse(QRectF(x, 20, d, d));
        p.save();
        p.setClipPath(circle);
        p.drawImage(QRectF(x, 20, d, d), logo);
        p.restore();
    }
    p.drawImage(QRectF(20, 110, 128, 128), core);
    return sheet;
}

bool save(const QImage &image, const QString &path)
{
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(path));
        return false;
    }
    std::printf("%s %dx%d\n", qUtf8Printable(path), image.width(), image.height());
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString outDir = args.size() > 1 ? args.at(1) : u"assets/image"_s;
    const QString fontPath = args.size() > 2 && !args.at(2).startsWith(u"--"_s) ? args.at(2)
                                                                                : QString::fromUtf8(YANQI_ARTWORK_FONT);
    const int id = QFontDatabase::addApplicationFont(fontPath);
    if (id < 0 || QFontDatabase::applicationFontFamilies(id).isEmpty()) {
        std::fprintf(stderr, "cannot load the CJK font %s\n", qUtf8Printable(fontPath));
        return 1;
    }
    g_family = QFontDatabase::applicationFontFamilies(id).constFirst();
    QDir().mkpath(outDir);
    const QImage logo = makeLogo(512);
    const QImage core = makeLogoCore(256);
    bool ok = save(logo, outDir + u"/logo.png"_s) && save(core, outDir + u"/logo_core.png"_s)
        && save(makeTips(), outDir + u"/tip_tt.png"_s);
    // The desktop icon in the hicolor theme's sizes: <dir>/<size>.png.
    const qsizetype icons = args.indexOf(u"--icons"_s);
    if (ok && icons > 0 && icons + 1 < args.size()) {
        QDir().mkpath(args.at(icons + 1));
        for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
            if (ok)
                ok = save(makeAppIcon(size), args.at(icons + 1) + u"/"_s + QString::number(size) + u".png"_s);
        }
    }
    const qsizetype preview = args.indexOf(u"--preview"_s);
    if (ok && preview > 0 && preview + 1 < args.size())
        ok = save(makePreview(logo, core), args.at(preview + 1));
    return ok ? 0 : 1;
}
