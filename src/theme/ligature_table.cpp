/*
 * Reads an OpenType GSUB table once into a list of ligature substitution subtable offsets, then
 * answers per-sequence lookups against that list. The constructor walks the lookup list, unwraps
 * extension lookups to the subtable they point to, and keeps format-1 ligature subtables in lookup
 * order. ligature() tries those subtables in order: it finds the first glyph's coverage index,
 * then scans that glyph's ligature set for the first entry whose components match.
 */
#include "ligature_table.h"

namespace {

// GSUB lookup types from the OpenType standard: 4 is ligature substitution, 7 is extension
// substitution.
constexpr quint32 kLigatureLookup = 4;
constexpr quint32 kExtensionLookup = 7;

} // namespace

LigatureTable::LigatureTable(QByteArray gsub) : m_gsub(std::move(gsub))
{
    // Every read below is checked against the table's end (u16/u32 give 0 past it), so a damaged
    // table yields fewer ligatures, never a read outside it.
    if (m_gsub.size() < 10 || u16(0) != 1)
        return;
    // The GSUB header holds the lookup list offset at byte 8; the list starts with its lookup
    // count.
    const qsizetype lookupList = u16(8);
    const quint32 lookups = u16(lookupList);
    for (quint32 i = 0; i < lookups; ++i) {
        // Lookup offsets are relative to the lookup list itself; the i-th offset sits at +2+2i,
        // after the count.
        const qsizetype lookup = lookupList + u16(lookupList + 2 + 2 * i);
        const quint32 type = u16(lookup);
        const quint32 subtables = u16(lookup + 4);
        for (quint32 j = 0; j < subtables; ++j) {
            qsizetype subtable = lookup + u16(lookup + 6 + 2 * j);
            if (type == kExtensionLookup) {
                if (u16(subtable) != 1 || u16(subtable + 2) != kLigatureLookup)
                    continue;
                // The extension's 32-bit offset is relative to the extension subtable itself,
                // hence it is added to subtable.
                subtable += u32(subtable + 4);
            } else if (type != kLigatureLookup) {
                continue;
            }
            // Only format 1 is read; its fixed header (format, coverage offset, set count) takes 6
            // bytes.
            if (u16(subtable) == 1 && subtable + 6 <= m_gsub.size())
                m_subtables.append(subtable);
        }
    }
}

quint32 LigatureTable::ligature(const QList<quint32> &glyphs) const
{
    // An empty or one-glyph sequence cannot form a ligature.
    if (glyphs.size() < 2)
        return 0;
    for (const qsizetype subtable : m_subtables) {
        const qsizetype index = coverageIndex(subtable + u16(subtable + 2), glyphs.first());
        // The index must be below the set count at +4, or the set offset would be read from past
        // the offset array.
        if (index < 0 || index >= qsizetype(u16(subtable + 4)))
            continue;
        const qsizetype set = subtable + u16(subtable + 6 + 2 * index);
        const quint32 count = u16(set);
        for (quint32 k = 0; k < count; ++k) {
            const qsizetype entry = set + u16(set + 2 + 2 * k);
            // componentCount includes the first glyph, already matched by coverage. For a 4-glyph
            // name, an entry with count 4 whose three listed components equal glyphs 1–3 returns
            // its ligature glyph; an entry with count 2 matching the first two glyphs returns 0,
            // because the shaper would stop at that shorter ligature.
            const qsizetype components = u16(entry + 2);
            if (components < 1 || components > glyphs.size())
                continue;
            bool matches = true;
            for (qsizetype c = 1; c < components && matches; ++c)
                matches = u16(entry + 4 + 2 * (c - 1)) == glyphs.at(c);
            if (matches) // the shaper takes this one; it names the icon only if it takes every letter
                return components == glyphs.size() ? u16(entry) : 0;
        }
    }
    return 0;
}

qsizetype LigatureTable::coverageIndex(qsizetype coverage, quint32 glyph) const
{
    // Format 1 lists glyphs from +4; format 2 lists 6-byte range records (start, end, start
    // coverage index). With a range 10–20 starting at index 5, glyph 13 gives 5 + (13 − 10) = 8.
    const quint32 format = u16(coverage);
    const quint32 count = u16(coverage + 2);
    // Both formats are sorted by glyph: a binary search over glyphs (1) or ranges (2).
    qsizetype low = 0;
    qsizetype high = qsizetype(count) - 1;
    while (low <= high) {
        const qsizetype mid = (low + high) / 2;
        if (format == 1) {
            const quint32 at = u16(coverage + 4 + 2 * mid);
            if (at == glyph)
                return mid;
            if (at < glyph)
                low = mid + 1;
            else
                high = mid - 1;
        } else if (format == 2) {
            const qsizetype range = coverage + 4 + 6 * mid;
            const quint32 start = u16(range);
            const quint32 end = u16(range + 2);
            if (glyph < start)
                high = mid - 1;
            else if (glyph > end)
                low = mid + 1;
            else
                return qsizetype(u16(range + 4)) + (glyph - start);
        } else {
            // An unknown coverage format returns -1 at once instead of searching.
            return -1;
        }
    }
    return -1;
}

quint32 LigatureTable::u16(qsizetype at) const
{
    // Values are big-endian; a read that would pass the end gives 0.
    if (at < 0 || at + 2 > m_gsub.size())
        return 0;
    return (quint32(quint8(m_gsub.at(at))) << 8) | quint8(m_gsub.at(at + 1));
}

quint32 LigatureTable::u32(qsizetype at) const
{
    // Built from two big-endian halves; a half past the end reads as 0.
    return (u16(at) << 16) | u16(at + 2);
}
