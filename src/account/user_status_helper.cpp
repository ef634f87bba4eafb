#include "user_status_helper.h"

#include "db_helper.h"
#include "kv_keys.h"
#include "state_cells.h"
#include "text_utils.h"

#include <algorithm>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcAccount, "yanqi.account")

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

    if (const std::optional<QString> dark = co_await db.getKV(KvKey::isDark))
        isDarkProvider().set(*dark == u"true"_s);

    if (const std::optional<QString> scale = co_await db.getKV(KvKey::textScale)) {
        if (const auto value = readBoundedNumber(*scale, minTextScale, maxTextScale))
            textScaleNumProvider().set(*value);
        else
            qCDebug(lcAccount) << "ignoring unreadable text_scale" << *scale;
    }

    if (const std::optional<QString> size = co_await db.getKV(KvKey::editorFontSize)) {
        if (const auto value = readBoundedNumber(*size, minEditorFontSize, maxEditorFontSize))
            editorFontSizeProvider().set(*value);
        else
            qCDebug(lcAccount) << "ignoring unreadable editor_font_size" << *size;
    }
}

void UserStatusHelper::setDark(bool dark)
{
    isDarkProvider().set(dark);
    DbHelper::instance().setKV(KvKey::isDark, dark ? u"true"_s : u"false"_s);
}

void UserStatusHelper::setTextScale(double scale)
{
    textScaleNumProvider().set(scale);
    DbHelper::instance().setKV(KvKey::textScale, TextUtils::doubleText(scale));
}

void UserStatusHelper::setEditorFontSize(double size)
{
    editorFontSizeProvider().set(size);
    DbHelper::instance().setKV(KvKey::editorFontSize, TextUtils::doubleText(size));
}
