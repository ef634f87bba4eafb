#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

// The exact text of a JSON value as sent and signed: compact, keys in insertion order, non-ASCII as
// UTF-8 itself; invalid UTF-8 in a string is replaced, never thrown.
QByteArray jsonBytes(const nlohmann::ordered_json &value);
// A JSON string as its own text, any other value as its compact text.
QString jsonText(const nlohmann::ordered_json &value);
