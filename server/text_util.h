#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text, time and small crypto helpers of the reference service. All texts are UTF-8.
namespace yq {

bool isValidUtf8(std::string_view s);
// Decodes valid UTF-8 (check with isValidUtf8 first).
std::vector<char32_t> decodeUtf8(std::string_view s);
void appendUtf8(std::string &out, char32_t cp);
std::size_t utf16Length(std::string_view s);
std::size_t codePointCount(std::string_view s);
bool isWhiteSpace(char32_t cp);
// Trims Unicode white space (and U+FEFF) from both ends.
std::string trimText(std::string_view s);
// True when the text holds no control characters (a safe single log line).
bool isPrintableLine(std::string_view s);
// The text as one log line: backslashes doubled, controls, line and paragraph separators and direction
// marks as \u{…}, bytes that are not UTF-8 as \x…, so no client text can pose as a line of its own.
std::string escapeLogText(std::string_view s);

std::string sha256Hex(std::string_view data);
std::string base64Encode(std::string_view bytes);
// Standard alphabet with padding; nullopt for anything else.
std::optional<std::string> base64Decode(std::string_view text);
std::string randomHex(std::size_t bytes);
std::string randomDigits(int count);
bool constantTimeEquals(std::string_view a, std::string_view b);

std::int64_t nowMs();
// 2024-03-05T08:09:10.123Z
std::string isoUtc(std::int64_t ms);
// Parses the signing date form (milliseconds, optional microseconds, "Z") into microseconds since the epoch.
std::optional<std::int64_t> parseSignDate(std::string_view text);

} // namespace yq
