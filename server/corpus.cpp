/*
 * Builds and searches an in-memory set of text paragraphs through a character-bigram index. The
 * loaders read a file and cut it into blocks or "%"-separated fortune entries. They join each
 * block's lines with joinLines and pass the result to addParagraph, which assigns the next id and
 * appends it to the posting list of every adjacent code-point pair. Because ids only grow, each
 * posting list stays ascending and free of repeats, so find, findAll and findAny can combine lists
 * with sorted set intersection and union. find confirms keywords longer than two code points on
 * the paragraph text.
 */
#include "corpus.h"

#include "text_util.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace yq {

namespace {

// Packs two code points into one key, the first in the high 32 bits. Code points stay below
// 0x110000, so two different pairs never share a key.
std::uint64_t pairKey(char32_t a, char32_t b)
{
    return (std::uint64_t(a) << 32) | std::uint64_t(b);
}

bool readFile(const std::string &path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A leading UTF-8 byte-order mark is dropped so it cannot become part of the first paragraph.
    if (out.size() >= 3 && out.compare(0, 3, "\xEF\xBB\xBF") == 0)
        out.erase(0, 3);
    return true;
}

std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The "<=" also yields the piece after a final newline: "a\nb\n" gives "a", "b" and "", and
    // empty text gives one empty line. A trailing CR is removed, so CRLF files split the same way.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Removes terminal colour sequences (ESC [ ... letter).
std::string stripEscapes(std::string_view line)
{
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Skips ESC, "[" and everything up to and including the first ASCII letter; with no
        // letter, the rest of the line is dropped. E.g. ESC "[31mred" becomes "red".
        if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < line.size() && !((line[j] >= 'A' && line[j] <= 'Z') || (line[j] >= 'a' && line[j] <= 'z')))
                ++j;
            i = j;
            continue;
        }
        out += line[i];
    }
    return out;
}

bool isAsciiWordChar(char32_t cp)
{
    return cp < 0x80 && ((cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z'));
}

std::vector<std::uint32_t> intersect(const std::vector<std::uint32_t> &a, const std::vector<std::uint32_t> &b)
{
    std::vector<std::uint32_t> out;
    // Both inputs must be sorted ascending, as posting lists and find results are.
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

} // namespace

bool Corpus::addParagraph(std::string_view text)
{
    if (!isValidUtf8(text))
        return false;
    std::string para = trimText(text);
    // Duplicates are judged on the trimmed text, so paragraphs that differ only in surrounding
    // whitespace count once.
    if (para.empty() || seen_.count(para))
        return false;
    const auto id = static_cast<std::uint32_t>(paras_.size());
    const std::vector<char32_t> cps = decodeUtf8(para);
    // A paragraph of one code point gets no pairs and can never be found.
    for (std::size_t i = 0; i + 1 < cps.size(); ++i) {
        std::vector<std::uint32_t> &ids = postings_[pairKey(cps[i], cps[i + 1])];
        // A pair that repeats within a paragraph, as in three equal characters in a row, would
        // otherwise push the same id twice.
        if (ids.empty() || ids.back() != id)
            ids.push_back(id);
    }
    seen_.insert(para);
    paras_.push_back(std::move(para));
    return true;
}

std::string Corpus::joinLines(const std::vector<std::string> &lines)
{
    std::string out;
    for (const std::string &raw : lines) {
        const std::string line = trimText(raw);
        if (line.empty())
            continue;
        if (!out.empty()) {
            const auto last = static_cast<unsigned char>(out.back());
            const auto first = static_cast<unsigned char>(line.front());
            const bool latinPunct = last == ',' || last == '.' || last == ';' || last == ':' || last == '!' || last == '?';
            // A space goes in only when the next line starts with an ASCII letter or digit and the
            // text so far ends with one or with Latin punctuation. "hello," then "world" gives
            // "hello, world", while a Chinese line followed by "world" joins it directly.
            if (isAsciiWordChar(first) && (isAsciiWordChar(last) || latinPunct))
                out += ' ';
        }
        out += line;
    }
    return out;
}

std::vector<std::string> Corpus::fortuneEntryLines(std::string_view entry)
{
    std::vector<std::string> raw = splitLines(entry);
    std::vector<std::string> kept;
    bool seenText = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const std::string &line = raw[i];
        // The escape-stripped copy drives the indent and heading checks, while colour detection
        // looks at the raw line. Lines starting with ESC "[3" are skipped only before the first
        // kept text.
        const std::string plain = stripEscapes(line);
        const std::string trimmed = trimText(plain);
        if (trimmed.empty())
            continue;
        // Coloured lines are titles and author lines; "-- " lines are attributions.
        if (line.find('\x1b') != std::string::npos && !seenText && (line.rfind("\x1b[3", 0) == 0))
            continue;
        // Lines starting with the ASCII or the long-dash attribution prefix are dropped wherever
        // they appear in the entry.
        if (trimmed.rfind("--", 0) == 0 || trimmed.rfind("——", 0) == 0)
            continue;
        // A deeply indented short line is a section mark such as "其一".
        if (plain.rfind("        ", 0) == 0 && codePointCount(trimmed) <= 6)
            continue;
        // A short first line followed by a blank line is the entry's heading.
        if (!seenText && i + 1 < raw.size() && trimText(stripEscapes(raw[i + 1])).empty()
            && codePointCount(trimmed) <= 16) {
            // The heading test runs only before any text, on a line of at most 16 code points
            // followed by a blank line. Setting seenText keeps any later line from counting as a
            // heading.
            seenText = true;
            continue;
        }
        seenText = true;
        kept.push_back(trimmed);
    }
    return kept;
}

int Corpus::loadFortuneFile(const std::string &path)
{
    std::string text;
    if (!readFile(path, text))
        return -1;
    int added = 0;
    std::string entry;
    for (const std::string &line : splitLines(text)) {
        if (line == "%") {
            // Each "%" line closes an entry; addParagraph rejects empty entries, so they are not
            // counted.
            added += addParagraph(joinLines(fortuneEntryLines(entry))) ? 1 : 0;
            entry.clear();
        } else {
            entry += line;
            entry += '\n';
        }
    }
    // The text after the last "%" forms a final entry, so a file without a trailing "%" loses
    // nothing.
    added += addParagraph(joinLines(fortuneEntryLines(entry))) ? 1 : 0;
    return added;
}

int Corpus::loadTextFile(const std::string &path)
{
    std::string text;
    if (!readFile(path, text))
        return -1;
    int added = 0;
    std::vector<std::string> block;
    for (const std::string &line : splitLines(text)) {
        // Lines that are empty after trimming end a block; consecutive blank lines add nothing
        // more.
        if (trimText(line).empty()) {
            if (!block.empty())
                added += addParagraph(joinLines(block)) ? 1 : 0;
            block.clear();
        } else {
            block.push_back(line);
        }
    }
    if (!block.empty())
        added += addParagraph(joinLines(block)) ? 1 : 0;
    // Counts only paragraphs actually added, so duplicate and invalid UTF-8 blocks are left out;
    // -1 means only that the file was unreadable.
    return added;
}

std::vector<std::uint32_t> Corpus::find(std::string_view keyword) const
{
    if (!isValidUtf8(keyword))
        return {};
    const std::vector<char32_t> cps = decodeUtf8(keyword);
    // Keywords of fewer than two code points, or with any pair missing from the index, return
    // empty at once.
    if (cps.size() < 2)
        return {};
    std::vector<const std::vector<std::uint32_t> *> lists;
    for (std::size_t i = 0; i + 1 < cps.size(); ++i) {
        const auto it = postings_.find(pairKey(cps[i], cps[i + 1]));
        if (it == postings_.end())
            return {};
        lists.push_back(&it->second);
    }
    // Intersection starts from the shortest list, which keeps intermediate results small and
    // reaches an empty result, where the loop stops, as early as possible.
    std::sort(lists.begin(), lists.end(), [](auto *a, auto *b) { return a->size() < b->size(); });
    std::vector<std::uint32_t> ids = *lists.front();
    for (std::size_t i = 1; i < lists.size() && !ids.empty(); ++i)
        ids = intersect(ids, *lists[i]);
    // With exactly two code points, the pair's posting list is the exact answer. Longer keywords
    // are checked on the text, because "abc" would also match a paragraph holding "ab" and "bc"
    // apart.
    if (cps.size() > 2) {
        // The pairs may occur apart; only the whole keyword counts.
        std::erase_if(ids, [&](std::uint32_t id) { return paras_[id].find(keyword) == std::string::npos; });
    }
    return ids;
}

std::vector<std::uint32_t> Corpus::findAll(const std::vector<std::string> &keywords) const
{
    // An empty keyword list finds nothing rather than every paragraph.
    if (keywords.empty())
        return {};
    std::vector<std::uint32_t> ids = find(keywords.front());
    for (std::size_t i = 1; i < keywords.size() && !ids.empty(); ++i)
        ids = intersect(ids, find(keywords[i]));
    return ids;
}

std::vector<std::uint32_t> Corpus::findAny(const std::vector<std::string> &keywords) const
{
    std::vector<std::uint32_t> ids;
    for (const std::string &k : keywords) {
        std::vector<std::uint32_t> more = find(k);
        std::vector<std::uint32_t> merged;
        // A union of sorted lists stays sorted and free of repeats; a keyword that finds nothing
        // leaves ids unchanged.
        std::set_union(ids.begin(), ids.end(), more.begin(), more.end(), std::back_inserter(merged));
        ids = std::move(merged);
    }
    return ids;
}

} // namespace yq
