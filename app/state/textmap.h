#pragma once
// Maps keyed by a text, for the indexes a run makes of thousands of engine
// names and script paths. Qt's QHash with its own string hash takes several
// times as long to fill with thousands of names as a standard unordered map
// with the standard library's hash of the characters does, and a run makes
// such indexes at its start, before its first post.
#include <QString>
#include <QStringView>

#include <functional>
#include <string_view>
#include <unordered_map>

struct TextHash {
    std::size_t operator()(QStringView text) const noexcept
    {
        return std::hash<std::u16string_view>()(std::u16string_view(text.utf16(), std::size_t(text.size())));
    }
};

template <typename Value>
using TextMap = std::unordered_map<QString, Value, TextHash>;
