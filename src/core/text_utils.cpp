/*
 * Provides whitespace trimming over the fixed character set listed below, and double-to-text
 * formatting that shows a fraction for whole finite values.
 */
#include "text_utils.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace TextUtils {

bool isTrimSpace(char16_t c)
{
    switch (c) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0020:
    case 0x0085: case 0x00A0: case 0x1680:
    case 0x2000: case 0x2001: case 0x2002: case 0x2003: case 0x2004: case 0x2005:
    case 0x2006: case 0x2007: case 0x2008: case 0x2009: case 0x200A:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return false;
    }
}

QString trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // The two ends move inward independently; an all-space text ends with begin equal to end,
    // which gives an empty result.
    while (begin < end && isTrimSpace(text.at(begin).unicode()))
        ++begin;
    while (end > begin && isTrimSpace(text.at(end - 1).unicode()))
        --end;
    // When there is nothing to remove, the input is returned as it is.
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

QString doubleText(double value)
{
    // QString::number with QLocale::FloatingPointShortest gives the shortest round-trip form.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Whole finite values get ".0" appended, so 14 becomes "14.0"; exponent forms and non-finite
    // values are left unchanged.
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += u".0"_s;
    return text;
}

} // namespace TextUtils
