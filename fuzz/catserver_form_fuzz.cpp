// The catalogue server's form and text helpers: a form body encoded from any
// fields decodes to the same fields; any body parses like a plain split at
// "&" and "="; JSON strings are valid JSON with the text in them; escaped
// HTML holds no markup character; names kept as plain stay in their folder.
#include "formdata.h"
#include "fuzzcheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

using namespace catserver;

namespace {

// Keeps ASCII letters, digits, '-', '_' and '.' as they are, turns a space into '+', and writes
// every other byte as '%' and two uppercase hex digits. For example '&' (0x26) gives u >> 4 = 2
// and u & 15 = 6, so "%26", and no field text can add a separator of its own.
std::string PercentEncoded(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // The unsigned copy keeps bytes above 0x7F from going negative, so both hex indexes stay
        // within 0 to 15.
        const auto u = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '.')
            out += c;
        else if (c == ' ')
            out += '+';
        else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

// Builds a body of at most 16 fields from the provider's bytes, encodes each name and value, and
// requires the parser to return exactly the fields it was built from, in order.
void EncodedFieldsDecode(FuzzedDataProvider &provider)
{
    FieldList fields;
    std::string body;
    while (provider.remaining_bytes() > 0 && fields.size() < 16) {
        Field f{provider.ConsumeRandomLengthString(32), provider.ConsumeRandomLengthString(64)};
        // A field with no name is given the name "n", so every written field has a name when the
        // lists are compared.
        if (f.first.empty())
            f.first = "n";
        // '&' goes only between fields, so no bytes give an empty body, and that must parse to an
        // empty list.
        if (!body.empty())
            body += '&';
        body += PercentEncoded(f.first) + '=' + PercentEncoded(f.second);
        fields.push_back(f);
    }
    FUZZ_CHECK(ParseFormFields(body) == fields);
}

// Counts the non-empty pieces between '&' marks, and the parser must give one field per piece. For
// example "a=1&&b" splits into "a=1", "" and "b", which is two fields.
void BodyParsesAsSplit(const std::string &body)
{
    const FieldList fields = ParseFormFields(body);
    size_t parts = 0, start = 0;
    // The "<=" lets the piece after the last '&' be visited. For "a&" the second pass finds no
    // '&', so end is the size, the piece is empty and it is not counted.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        parts += end > start;
        start = end + 1;
    }
    FUZZ_CHECK(fields.size() == parts);
    // The decoded name and value of a field together are never longer than the whole body.
    for (const Field &f : fields)
        FUZZ_CHECK(f.first.size() + f.second.size() <= body.size());
}

void JsonHoldsText(const std::string &text)
{
    // Wrapping the string in an array gives a document of exactly one element to parse and read
    // back.
    const std::string json = "[" + JsonString(text) + "]";
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1);
    const QString decoded = doc.array().at(0).toString();
    // Valid UTF-8 must decode to the same text. Other bytes need only give a non-empty string when
    // the text is non-empty.
    if (QUtf8StringView(text).isValidUtf8())
        FUZZ_CHECK(decoded == QString::fromUtf8(text));
    else
        FUZZ_CHECK(!decoded.isEmpty() || text.empty());
}

void NamesStayPlain(const std::string &text)
{
    for (const char c : HtmlEscape(text))
        FUZZ_CHECK(c != '<' && c != '>' && c != '"' && c != '\'');
    // With "fallback" and a limit of 40, the name part must be 1 to 40 letters, digits, '-' or
    // '_', and it must pass IsPlainFileName.
    const std::string part = SafeNamePart(text, "fallback", 40);
    FUZZ_CHECK(!part.empty() && part.size() <= 40);
    for (const char c : part)
        FUZZ_CHECK((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
                   || c == '_');
    FUZZ_CHECK(IsPlainFileName(part));
    // In the other direction, a text IsPlainFileName accepts is neither "." nor "..", and it holds
    // no slash, backslash or NUL.
    if (IsPlainFileName(text)) {
        FUZZ_CHECK(text != "." && text != ".." && text.find('/') == std::string::npos
                   && text.find('\\') == std::string::npos && text.find('\0') == std::string::npos);
    }
}

} // namespace

// The whole input first goes as raw text to each string property. The encoded-field property then
// reads the same bytes through its own provider.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    BodyParsesAsSplit(text);
    JsonHoldsText(text);
    NamesStayPlain(text);
    // Decoding a form component must never make the text longer.
    FUZZ_CHECK(DecodeFormComponent(text).size() <= text.size());
    FuzzedDataProvider provider(data, size);
    EncodedFieldsDecode(provider);
    return 0;
}
