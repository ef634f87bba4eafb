#include "user_status_helper.h"

#include "db_helper.h"
#include "state_cells.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A stored number the program did not write (hand-edited, or from a broken write) must not leave the
// interface unusable: non-numbers are ignored, numbers are kept within the range the menus offer.
std::optional<double> readBoundedNumber(const QString &text, double low, double high)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return std::clamp(value, low, high);
}

} // namespace

UserStatusHelper &UserStatusHelper::instance()
{
    static UserStatusHelper helper;
    return helper;
}

QCoro::Task<> UserStatusHelper::init()
{
    DbHelper &db = DbHelper::instance();

    // The login token and the stored account are restored here first, once the account code exists.

    if (const std::optional<QString> dark = co_await db.getKV(u"is_dark"_s))
        isDarkProvider().set(*dark == u"true"_s);

    if (const std::optional<QString> scale = co_await db.getKV(u"text_scale"_s)) {
        if (const auto value = readBoundedNumber(*scale, minTextScale, maxTextScale))
            textScaleNumProvider().set(*value);
        else
            qDebug() << "ignoring unreadable text_scale" << *scale;
    }

    if (const std::optional<QString> size = co_await db.getKV(u"editor_font_size"_s)) {
        if (const auto value = readBoundedNumber(*size, minEditorFontSize, maxEditorFontSize))
            editorFontSizeProvider().set(*value);
        else
            qDebug() << "ignoring unreadable editor_font_size" << *size;
    }
}
