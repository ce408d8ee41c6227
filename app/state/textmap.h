#pragma once
// Maps keyed by a text, for the indexes a run makes of thousands of engine
// names and script paths at its start, before its first post. The hash is
// our own: with Qt's seeded string hash (qHash) such a map of 5,000 names
// takes three to four times as long to fill here.
#include <QString>
#include <QStringView>

#include <cstddef>
#include <unordered_map>

// SipHash-1-3 of the text's UTF-16 code units, keyed by the process's own
// random seed (Qt's, so that QT_HASH_SEED fixes it as it does Qt's hashes):
// names from a downloaded catalogue cannot be made to fall together and
// turn an index into a list.
struct TextHash {
    std::size_t operator()(QStringView text) const noexcept;
};

template <typename Value>
using TextMap = std::unordered_map<QString, Value, TextHash>;

// The row an index of rows gives a name, or -1 when it gives none.
inline int RowOfName(const TextMap<int> &index, const QString &name)
{
    const auto found = index.find(name);
    return found == index.end() ? -1 : found->second;
}
