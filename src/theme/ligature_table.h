#pragma once

#include <QByteArray>
#include <QList>

// The ligatures of an OpenType font's GSUB table, so that an icon font's glyph can be found from its
// name's letters without shaping the text: what the shaper would make of the whole sequence, read from
// the ligature lookups in their order (the first ligature of a set whose letters start the sequence
// wins, as in the shaper).
class LigatureTable {
public:
    explicit LigatureTable(QByteArray gsub);

    // The single glyph the sequence of glyphs becomes, or 0 when it does not become exactly one glyph.
    quint32 ligature(const QList<quint32> &glyphs) const;

private:
    // The coverage index of the glyph in the coverage table at the offset, or -1.
    qsizetype coverageIndex(qsizetype coverage, quint32 glyph) const;
    quint32 u16(qsizetype at) const;
    quint32 u32(qsizetype at) const;

    QByteArray m_gsub;
    QList<qsizetype> m_subtables; // ligature substitution subtables (format 1), in lookup order
};
