#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace yq {

// Paragraphs of writing material with a bigram index. Keywords of two or more characters are
// looked up through the postings of their character pairs and confirmed on the paragraph text.
// Read-only once loaded, so searches need no lock.
class Corpus {
public:
    // Adds one paragraph (trimmed; empty, invalid and duplicate texts are skipped). Returns whether it was added.
    bool addParagraph(std::string_view text);
    // A fortune file: entries separated by lines of "%", terminal colour codes, titles,
    // author lines and attributions stripped, each entry one paragraph. Returns the number added, -1 when unreadable.
    int loadFortuneFile(const std::string &path);
    // A UTF-8 text file: paragraphs separated by blank lines. Returns the number added, -1 when unreadable.
    int loadTextFile(const std::string &path);

    std::size_t size() const { return paras_.size(); }
    const std::string &paragraph(std::uint32_t id) const { return paras_[id]; }

    // Ids (ascending) of the paragraphs holding the keyword; keywords shorter than two characters find nothing.
    std::vector<std::uint32_t> find(std::string_view keyword) const;
    std::vector<std::uint32_t> findAll(const std::vector<std::string> &keywords) const;
    std::vector<std::uint32_t> findAny(const std::vector<std::string> &keywords) const;

    // Lines of one entry or block joined into one paragraph: Chinese lines meet directly, Latin words keep a space.
    static std::string joinLines(const std::vector<std::string> &lines);
    static std::vector<std::string> fortuneEntryLines(std::string_view entry);

private:
    std::vector<std::string> paras_;
    std::unordered_set<std::string> seen_;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> postings_;
};

} // namespace yq
