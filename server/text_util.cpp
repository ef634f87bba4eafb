/*
 * Implements the UTF-8, log-escaping, hashing, encoding, randomness and time helpers declared in
 * text_util.h. readUtf8 is the single decoder: isValidUtf8 stops at its first failure, decodeUtf8
 * puts U+FFFD for each bad byte, and escapeLogText writes such bytes as \x escapes, while
 * trimming, counting and printability checks work on decodeUtf8's output. Hashing, Base64, random
 * values and comparison go through libsodium; date conversion uses std::chrono calendar types in
 * UTC.
 */
#include "text_util.h"

#include <sodium.h>

#include <chrono>
#include <cstdio>

namespace yq {

namespace {

// Returns the length of the UTF-8 sequence at s[i] and its code point, or 0 when it is not valid.
std::size_t readUtf8(std::string_view s, std::size_t i, char32_t &cp)
{
    // Callers keep i below s.size(). The lead byte fixes the length and its payload bits, e.g.
    // 0xE4 matches 1110xxxx, giving len 3 and starting bits 0x4.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid rather than read past it.
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // min rejects overlong forms, e.g. C0 80 decodes to 0, below 0x80; surrogates and values above
    // U+10FFFF are refused too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

bool isValidUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const std::size_t n = readUtf8(s, i, cp);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::vector<char32_t> decodeUtf8(std::string_view s)
{
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        std::size_t n = readUtf8(s, i, cp);
        if (n == 0) {
            // Each bad byte becomes one U+FFFD and decoding resumes at the next byte, so a
            // sequence cut after two bytes yields two replacements.
            cp = 0xFFFD;
            n = 1;
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

void appendUtf8(std::string &out, char32_t cp)
{
    // Picks the shortest encoding by range, e.g. U+00E9 is below 0x800 and becomes C3 A9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t utf16Length(std::string_view s)
{
    std::size_t n = 0;
    for (char32_t cp : decodeUtf8(s))
        n += cp >= 0x10000 ? 2 : 1;
    return n;
}

std::size_t codePointCount(std::string_view s)
{
    return decodeUtf8(s).size();
}

bool isWhiteSpace(char32_t cp)
{
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680
        || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F
        || cp == 0x3000 || cp == 0xFEFF;
}

std::string trimText(std::string_view s)
{
    const std::vector<char32_t> cps = decodeUtf8(s);
    std::size_t b = 0;
    std::size_t e = cps.size();
    // Trimming works on code points so multi-byte spaces such as U+3000 go whole; the kept part is
    // re-encoded, which also turns bad bytes into U+FFFD.
    while (b < e && isWhiteSpace(cps[b]))
        ++b;
    while (e > b && isWhiteSpace(cps[e - 1]))
        --e;
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = b; i < e; ++i)
        appendUtf8(out, cps[i]);
    return out;
}

bool isPrintableLine(std::string_view s)
{
    for (char32_t cp : decodeUtf8(s)) {
        // Rejects C0 controls including tab, DEL, C1 controls and the line and paragraph
        // separators.
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029)
            return false;
    }
    return true;
}

std::string escapeLogText(std::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const std::size_t n = readUtf8(s, i, cp);
        if (n == 0) {
            // Bytes that start no valid sequence are escaped one at a time, e.g. a lone 0xFF
            // becomes \xff, and scanning resumes at the next byte.
            const auto byte = static_cast<unsigned char>(s[i++]);
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 15];
            continue;
        }
        // Line breaks of any kind, other controls and the direction overrides could make a client's
        // text pass for a line or a part of a line that the service wrote.
        const bool unsafe = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029
            || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
        if (cp == '\\') {
            out += "\\\\";
        } else if (unsafe) {
            out += "\\u{";
            for (int shift = cp > 0xFF ? 12 : 4; shift >= 0; shift -= 4)
                out += hex[(cp >> shift) & 15];
            out += '}';
        } else {
            // Characters kept as they are are copied as their original bytes, not re-encoded.
            out.append(s.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string sha256Hex(std::string_view data)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(data.data()), data.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    // The digest is 32 bytes, so the result is 64 lowercase hex digits without the NUL that
    // sodium_bin2hex writes.
    return std::string(hex, crypto_hash_sha256_BYTES * 2);
}

std::string base64Encode(std::string_view bytes)
{
    // libsodium's encoded length includes a NUL terminator, hence the trim below.
    const std::size_t len = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string out(len, '\0');
    sodium_bin2base64(out.data(), len, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(len - 1); // drop the terminating NUL
    return out;
}

std::optional<std::string> base64Decode(std::string_view text)
{
    // Every 4 characters decode to at most 3 bytes, plus slack for a partial group; len then gives
    // the real size.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t len = 0;
    const char *end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

std::string randomHex(std::size_t bytes)
{
    std::string raw(bytes, '\0');
    // Filled by libsodium's secure generator; hex doubles the length, so randomHex(32) gives 64
    // digits.
    randombytes_buf(raw.data(), raw.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char *>(raw.data()), raw.size());
    hex.resize(bytes * 2);
    return hex;
}

std::string randomDigits(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += static_cast<char>('0' + randombytes_uniform(10));
    return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b)
{
    // Sizes are compared first and may return early; only equal-length contents are compared in
    // constant time.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string isoUtc(std::int64_t ms)
{
    using namespace std::chrono;
    // floor rounds toward negative infinity, so inDay stays in 0..86399999 even before 1970; e.g.
    // 90061001 ms gives 1970-01-02 and inDay 3661001, printed as 01:01:01.001.
    const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(ms)));
    const year_month_day ymd(day);
    const std::int64_t inDay = ms - duration_cast<milliseconds>(day.time_since_epoch()).count();
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(inDay / 3600000), static_cast<int>(inDay / 60000 % 60),
                  static_cast<int>(inDay / 1000 % 60), static_cast<int>(inDay % 1000));
    return buf;
}

std::optional<std::int64_t> parseSignDate(std::string_view t)
{
    // YYYY-MM-DDTHH:MM:SS.mmm[uuu]Z
    if (t.size() != 24 && t.size() != 27)
        return std::nullopt;
    // Returns -1 on any non-digit, so one check below covers every field.
    auto num = [&](std::size_t pos, std::size_t len) -> int {
        int v = 0;
        for (std::size_t i = pos; i < pos + len; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    if (t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != '.'
        || t.back() != 'Z')
        return std::nullopt;
    const int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), s = num(17, 2);
    // 27 characters mean six fractional digits (microseconds), 24 mean three (milliseconds).
    const int frac = num(20, t.size() == 27 ? 6 : 3);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0 || frac < 0 || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // ok() rejects impossible dates such as February 30 or month 13.
    if (!ymd.ok())
        return std::nullopt;
    // e.g. .123Z adds 123000 µs and .123456Z adds 123456.
    const std::int64_t micros = t.size() == 27 ? frac : std::int64_t(frac) * 1000;
    const auto secs = sys_days(ymd).time_since_epoch() + hours(h) + minutes(mi) + seconds(s);
    return duration_cast<microseconds>(secs).count() + micros;
}

} // namespace yq
