/*
 * Implements the search routes and the client log route. Each search route checks the key with
 * parseKey, gets matching paragraph ids from the corpus and cuts them into pages of
 * config_.pageSize with page(). The focus routes use corpus_.findAll and the more routes use
 * corpus_.findAny. Paging through a focus list relies on an opaque cursor that holds the key and
 * the next page index, so the search runs again on every call and no per-client state is kept. A
 * Refusal thrown here becomes an envelope carrying its ret code in dispatch.
 */
#include "service.h"

#include "envelope.h"
#include "text_util.h"

#include <httplib.h>

#include <algorithm>

namespace yq {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Encodes {"k": key, "p": page} as base64 of its JSON text; focusNext decodes the same shape, so
// the two field names must stay in step.
std::string makeCursor(const std::string &key, std::size_t page)
{
    ordered_json c;
    c["k"] = key;
    c["p"] = page;
    return base64Encode(c.dump());
}

// Zero-based index of the last page: 25 hits with pageSize 10 give (25 - 1) / 10 = 2, so there are
// pages 0, 1 and 2. No hits give 0 rather than -1.
std::int64_t pageMax(std::size_t hits, std::size_t pageSize)
{
    return hits == 0 ? 0 : static_cast<std::int64_t>((hits - 1) / pageSize);
}

ordered_json pageMaxEnvelope(std::size_t hits, std::size_t pageSize)
{
    ordered_json data;
    data["page_max"] = pageMax(hits, pageSize);
    return envelope(0, "ok", std::move(data));
}

} // namespace

// Splits the key on '&' into one to three terms, each 2 to 4 units long as utf16Length counts
// them. Empty pieces are kept, so "ab&&cd" yields three terms and the empty one is refused as too
// short. A key of only whitespace is refused before the split.
std::vector<std::string> Service::parseKey(const std::string &key) const
{
    if (trimText(key).empty())
        throw Refusal{retBadKey, "请输入关键词"};
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t amp = key.find('&', start);
        parts.push_back(key.substr(start, amp == std::string::npos ? std::string::npos : amp - start));
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
    if (parts.size() > 3)
        throw Refusal{retBadKey, "关键词最多3个"};
    for (const std::string &p : parts) {
        const std::size_t len = utf16Length(p);
        if (len < 2)
            throw Refusal{retBadKey, "关键词至少2个字"};
        if (len > 4)
            throw Refusal{retBadKey, "关键词最多4个字，\n否则请用空格拆分为两个词"};
    }
    return parts;
}

// Returns the paragraphs on page pageIndex; an index past the end gives an empty array. With 20
// ids and a page size of 10, index 2 passes the first test, but begin = end = 20, so the loop adds
// nothing.
ordered_json Service::page(const std::vector<std::uint32_t> &ids, std::size_t pageIndex) const
{
    ordered_json ls = ordered_json::array();
    if (pageIndex > ids.size() / config_.pageSize)
        return ls;
    const std::size_t begin = pageIndex * config_.pageSize;
    const std::size_t end = std::min(ids.size(), begin + config_.pageSize);
    for (std::size_t i = begin; i < end; ++i)
        ls.push_back(corpus_.paragraph(ids[i]));
    return ls;
}

// Starts a focus search. It answers page 0 at once and hands out a cursor that already points at
// page 1, so the first focusNext call goes on from there.
ordered_json Service::focusLs(Call &call)
{
    const std::string key = needString(call.body, "key");
    const auto ids = corpus_.findAll(parseKey(key));
    ordered_json data;
    data["id"] = makeCursor(key, 1);
    data["ls"] = page(ids, 0);
    return envelope(0, "ok", std::move(data));
}

ordered_json Service::focusLen(Call &call)
{
    return pageMaxEnvelope(corpus_.findAll(parseKey(needString(call.body, "key"))).size(), config_.pageSize);
}

// Goes on with a focus search from a cursor. A cursor that is not base64, is not JSON, or lacks a
// string "k" and a non-negative integer "p" is refused with retBadCursor. The key inside is
// checked again by parseKey.
ordered_json Service::focusNext(Call &call)
{
    const std::string id = needString(call.body, "id");
    const Refusal bad{retBadCursor, "查询游标无效，请重新查询"};
    const std::optional<std::string> raw = base64Decode(id);
    if (!raw)
        throw bad;
    const json cursor = json::parse(*raw, nullptr, false);
    if (!cursor.is_object() || !cursor.contains("k") || !cursor["k"].is_string() || !cursor.contains("p")
        || !cursor["p"].is_number_unsigned())
        throw bad;
    const std::string key = cursor["k"].get<std::string>();
    const auto pageIndex = cursor["p"].get<std::uint64_t>();
    const auto ids = corpus_.findAll(parseKey(key));
    ordered_json data;
    // Past the last page the answer is an empty list and the cursor keeps the same index, so
    // repeated calls keep returning empty pages instead of counting upward.
    const bool past = pageIndex > static_cast<std::uint64_t>(pageMax(ids.size(), config_.pageSize));
    data["id"] = makeCursor(key, past ? pageIndex : pageIndex + 1);
    data["ls"] = past ? ordered_json::array() : page(ids, pageIndex);
    return envelope(0, "ok", std::move(data));
}

ordered_json Service::moreLs(Call &call)
{
    const std::string key = needString(call.body, "key");
    // Here the page index comes straight from the client, not from a cursor. Negative values are
    // refused, and an index beyond the results yields an empty list through page().
    const std::int64_t pageIndex = needInt(call.body, "page");
    if (pageIndex < 0)
        throw Refusal{retBadRequest, "页码无效"};
    const auto ids = corpus_.findAny(parseKey(key));
    ordered_json data;
    data["ls"] = page(ids, static_cast<std::size_t>(pageIndex));
    return envelope(0, "ok", std::move(data));
}

ordered_json Service::moreLen(Call &call)
{
    return pageMaxEnvelope(corpus_.findAny(parseKey(needString(call.body, "key"))).size(), config_.pageSize);
}

ordered_json Service::tlog(Call &call)
{
    const std::int64_t type = needInt(call.body, "type");
    const std::string platform = needString(call.body, "platform");
    // A "value" that is absent or JSON null is stored as no value; any other value goes through
    // needString.
    std::optional<std::string> value;
    if (call.body.contains("value") && !call.body["value"].is_null())
        value = needString(call.body, "value");
    std::optional<std::int64_t> userId;
    // tlog does not require login, but dispatch has already resolved any ns-token header, so a
    // valid token attaches the user id to the stored record.
    if (call.tokenInfo.state == TokenState::Valid)
        userId = call.tokenInfo.userId;
    store_.addLog(type, platform, value, userId, call.now);
    // The store gets the full values. The log line includes platform and value only when
    // isPrintableLine accepts them and they stay within 32 and 200 bytes.
    std::string line = "log line type " + std::to_string(type);
    if (isPrintableLine(platform) && platform.size() <= 32)
        line += " from " + platform;
    if (value && isPrintableLine(*value) && value->size() <= 200)
        line += ": " + *value;
    log_(line);
    return envelope(0, "ok", true);
}

} // namespace yq
