/*
 * Decodes percent-encoded form and path text, encodes text for JSON and HTML output, and provides
 * helpers for file names and text replacement. PercentDecoded does the decoding for both
 * DecodeFormComponent, which also reads "+" as a blank, and DecodePath, which does not.
 * ParseFormFields splits a body on "&" and "=" before it decodes each part. JsonString relies on
 * Utf8SequenceLength to copy valid multi-byte sequences whole and escape other bytes. The
 * functions share no state.
 */
#include "formdata.h"

#include <cstdio>

namespace catserver {

namespace {

// Gives the value of one hex digit in either case, or -1, so callers can test a character with >=
// 0.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Length of the valid UTF-8 sequence starting at i, or 0 if it is not one.
std::size_t Utf8SequenceLength(const std::string &s, std::size_t i)
{
    // Precondition: i is a valid index. The bytes 0xC0 and 0xC1, bytes from 0xF5 up, and a
    // continuation byte in first place cannot start a sequence and give 0.
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    unsigned int cp = 0;
    if (b0 < 0x80)
        return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the string is refused.
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        // For example, C3 A9 starts with cp = 3, then (3 << 6) | 0x29 gives 0xE9, with a length of
        // 2.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuse overlong forms, surrogates and values past U+10FFFF.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))
        || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// "%XX" is a byte; a "%" not followed by two hex digits stays as it is.
std::string PercentDecoded(const std::string &text, bool plusIsBlank)
{
    std::string out;
    out.reserve(text.size());
    // For example, "a%2Bb+c" gives "a+b c" as a form part and "a+b+c" as a path. "%4" and "%zz"
    // are copied unchanged.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && plusIsBlank) {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            // The decoded byte can have any value, including NUL, "/" and "%", and it is not
            // decoded again.
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string DecodeFormComponent(const std::string &text)
{
    return PercentDecoded(text, true);
}

std::string DecodePath(const std::string &text)
{
    return PercentDecoded(text, false);
}

FieldList ParseFormFields(const std::string &text)
{
    FieldList fields;
    std::size_t start = 0;
    // Using <= lets the loop see the part after a final "&". Empty text ends after one empty part
    // and gives no fields.
    while (start <= text.size()) {
        // Splitting on "&" before decoding keeps an encoded %26 inside its value.
        std::size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(start, end - start);
        // Empty parts, such as the one between "&&", are skipped. A name without "=" gets an empty
        // value. Only the first "=" splits, so "a=b=c" gives the name a and the value b=c.
        if (!part.empty()) {
            const std::size_t eq = part.find('=');
            if (eq == std::string::npos)
                fields.emplace_back(DecodeFormComponent(part), std::string());
            else
                fields.emplace_back(DecodeFormComponent(part.substr(0, eq)),
                                    DecodeFormComponent(part.substr(eq + 1)));
        }
        start = end + 1;
    }
    return fields;
}

std::string FieldValue(const FieldList &fields, const std::string &name)
{
    // The first field with the name wins; a missing name and an empty value both give an empty
    // string.
    for (const auto &f : fields)
        if (f.first == name)
            return f.second;
    return {};
}

std::string JsonString(const std::string &text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Valid multi-byte sequences are copied unescaped, so valid UTF-8 passes through as it is.
        const std::size_t len = Utf8SequenceLength(text, i);
        if (len > 1) {
            out.append(text, i, len);
            i += len;
            continue;
        }
        char buf[8];
        if (len == 0) {
            // Not UTF-8: read the byte as Latin-1.
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
    return out;
}

// Both kinds of quote are escaped, so the result can stand in element text and in attribute values
// quoted either way.
std::string HtmlEscape(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

bool IsPlainFileName(const std::string &name)
{
    // The leading-dot rule refuses ".", ".." and hidden names. Together with the refusal of both
    // slashes and ":", this means a passing name is a single path component. Bytes from 0x80 up
    // are allowed.
    if (name.empty() || name.size() > 200 || name[0] == '.')
        return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F)
            return false;
    }
    return true;
}

std::string SafeNamePart(const std::string &text, const std::string &fallback, std::size_t maxLength)
{
    std::string out;
    for (const char c : text) {
        // The limit counts output characters and is checked before each input character.
        if (out.size() >= maxLength)
            break;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '-' || c == '_';
        // Each run of other characters becomes one "_", and none is added before the first kept
        // character. For example, "My Site!/x" gives "My_Site_x".
        if (plain)
            out += c;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    // A trailing "_" left by the last run, or by a cut at the limit, is removed, so the result can
    // be shorter than maxLength. An empty result gives the fallback.
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out.empty() ? fallback : out;
}

std::string ReplaceAll(std::string text, const std::string &from, const std::string &to)
{
    // An empty pattern would match everywhere without advancing, so the text comes back unchanged.
    if (from.empty())
        return text;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Skipping past the inserted text keeps a replacement that contains the pattern from being
        // matched again.
        pos += to.size();
    }
    return text;
}

} // namespace catserver
