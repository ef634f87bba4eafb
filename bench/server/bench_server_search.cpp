// Focus-mode search of the reference service over the default corpus (fortunes-zh), beside a
// plain scan of the same paragraphs with std::string::find, in the same run.
#include "corpus.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Splits on '&', keeping empty pieces: "天下&英雄&豪杰" gives three words, a key without '&' gives
// itself alone, and "a&" gives "a" and "".
std::vector<std::string> split(const std::string &key)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t amp = key.find('&', start);
        out.push_back(key.substr(start, amp == std::string::npos ? std::string::npos : amp - start));
        if (amp == std::string::npos)
            return out;
        start = amp + 1;
    }
}

// Wall time of all rounds divided by rounds, in microseconds; rounds must be above zero.
template<typename Fn>
double microsPerRound(int rounds, Fn &&fn)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        fn();
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / rounds;
}

} // namespace

int main()
{
    yq::Corpus corpus;
    // If any file is missing, the benchmark stops before anything is timed.
    for (const char *name : {"tang300", "song100", "chinese"}) {
        if (corpus.loadFortuneFile(std::string("/usr/share/games/fortunes/") + name) < 0) {
            std::fprintf(stderr, "fortunes-zh is not installed (/usr/share/games/fortunes/%s)\n", name);
            return 1;
        }
    }
    const std::vector<std::string> keys = {"春风", "明月", "人生", "自由&软件", "明月&故乡", "人工智能",
                                           "江南&春风", "天下&英雄&豪杰", "秋雨", "发展"};
    std::vector<std::vector<std::string>> keywords;
    for (const std::string &k : keys)
        keywords.push_back(split(k));

    // The same hits, or the comparison means nothing.
    std::size_t indexed = 0, scanned = 0;
    // Ids, in ascending order, of paragraphs that contain every word as a byte substring; the ==
    // test below needs findAll to return the same ids in the same order.
    auto scan = [&](const std::vector<std::string> &words) {
        std::vector<std::uint32_t> ids;
        for (std::uint32_t id = 0; id < corpus.size(); ++id) {
            const std::string &p = corpus.paragraph(id);
            bool all = true;
            for (const std::string &w : words)
                all = all && p.find(w) != std::string::npos;
            if (all)
                ids.push_back(id);
        }
        return ids;
    };
    // Every key is checked before timing, so both timed paths produce the same hits.
    for (const auto &words : keywords) {
        const auto a = corpus.findAll(words);
        const auto b = scan(words);
        if (a != b) {
            std::fprintf(stderr, "index and scan disagree\n");
            return 1;
        }
        indexed += a.size();
        scanned += b.size();
    }

    // A first page as the service builds it: the hits, then the texts of the first ten.
    std::size_t sink = 0;
    // Copies up to ten paragraphs and adds their sizes to sink; the printed checksum depends on
    // the work, so the compiler cannot drop it.
    auto firstPage = [&](const std::vector<std::uint32_t> &ids) {
        std::vector<std::string> page;
        for (std::size_t i = 0; i < ids.size() && i < 10; ++i)
            page.push_back(corpus.paragraph(ids[i]));
        for (const std::string &p : page)
            sink += p.size();
    };
    const int rounds = 2000;
    // Each round runs all ten keys, so dividing by the key count gives the time per key.
    const double index = microsPerRound(rounds, [&] {
        for (const auto &words : keywords)
            firstPage(corpus.findAll(words));
    }) / double(keys.size());
    // The scan runs 20 rounds instead of 2000; both sides are per key, so they compare despite the
    // different counts.
    const double linear = microsPerRound(rounds / 100, [&] {
        for (const auto &words : keywords)
            firstPage(scan(words));
    }) / double(keys.size());
    std::printf("# %zu paragraphs, %zu keys, %zu hits in all, checksum %zu\n", corpus.size(), keys.size(), indexed,
                sink % 1000);
    std::printf("server_focus_search %.2f us baseline %.2f ratio %.5f\n", index, linear, index / linear);
    return scanned == indexed ? 0 : 1;
}
