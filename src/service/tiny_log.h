#pragma once

#include <QString>

#include <qcoro/qcorotask.h>
#include <nlohmann/json.hpp>

namespace TinyLog {
// {"type": 0, "platform": "Windows"} plus "value" with the trimmed text when that is not empty.
nlohmann::ordered_json logBody(const QString &text);
// Sends one signed line to "tlog"; start it without waiting. Network failures are not shown.
QCoro::Task<> sendLog(const QString &text);
} // namespace TinyLog
