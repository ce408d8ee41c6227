#pragma once
// Small text helpers of the catalogue server: form decoding, JSON and HTML
// escaping, and the checks that keep names taken from a request inside the
// folders they belong to.
#include <string>
#include <utility>
#include <vector>

namespace catserver {

using Field = std::pair<std::string, std::string>;
using FieldList = std::vector<Field>;

// Decodes one application/x-www-form-urlencoded component: "+" is a blank,
// "%XX" a byte; a "%" not followed by two hex digits is kept as it is.
std::string DecodeFormComponent(const std::string &text);

// Decodes %XX in an address's path, as DecodeFormComponent does except
// that "+" stays "+".
std::string DecodePath(const std::string &text);

// Splits "a=1&b=2" into decoded name/value pairs, keeping their order.
// A part without "=" is a name with an empty value; empty parts are skipped.
FieldList ParseFormFields(const std::string &text);

// The value of the first field of that name, or empty.
std::string FieldValue(const FieldList &fields, const std::string &name);

// A JSON string literal (with its quotes). Bytes that are not valid UTF-8
// are taken as Latin-1, so the output is always valid JSON.
std::string JsonString(const std::string &text);

// Text made safe to place inside HTML text and attribute values.
std::string HtmlEscape(const std::string &text);

// True when name is a plain file name: not empty, no path separators, no
// "." or ".." and no leading dot, no control characters.
bool IsPlainFileName(const std::string &name);

// Turns any text into a short file-name part of letters, digits, "-" and
// "_" (other characters become "_"); empty input gives fallback.
std::string SafeNamePart(const std::string &text, const std::string &fallback, std::size_t maxLength = 40);

// Replaces every occurrence of from with to.
std::string ReplaceAll(std::string text, const std::string &from, const std::string &to);

} // namespace catserver
