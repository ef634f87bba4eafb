#pragma once

#include <QString>

// Text helpers shared by the editing area, the store's callers and the service client.
namespace TextUtils {

// True for the Unicode White_Space characters and U+FEFF.
bool isTrimSpace(char16_t c);

// Removes White_Space and U+FEFF from both ends.
QString trimmed(const QString &text);

// The shortest decimal text of a double that reads back to the same value, with ".0" for whole numbers
// (14.0, 1.1, 1280.5).
QString doubleText(double value);

} // namespace TextUtils
