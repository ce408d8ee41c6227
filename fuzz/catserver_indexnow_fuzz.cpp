// The catalogue server's IndexNow body reader: a body it takes has a host,
// a key and addresses, and written out again as JSON (its UTF-8 texts) reads
// back the same; the endpoint's checks judge any body without failing.
#include "formdata.h"
#include "fuzzcheck.h"
#include "indexnow.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

using namespace catserver;

namespace {

bool IsUtf8(const std::string &text)
{
    const QByteArray bytes = QByteArray::fromStdString(text);
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string body(reinterpret_cast<const char *>(data), size);
    std::string error;
    const auto submission = ParseIndexNowBody(body, error);
    if (!submission) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(!submission->host.empty() && !submission->urls.empty());
    const IndexNowVerdict verdict = CheckIndexNowSubmission(*submission);
    FUZZ_CHECK(verdict.status == 200 ? !verdict.keyFile.empty() : !verdict.message.empty());

    bool utf8 = IsUtf8(submission->host) && IsUtf8(submission->key) && IsUtf8(submission->keyLocation);
    std::string json = "{\"host\":" + JsonString(submission->host) + ",\"key\":" + JsonString(submission->key);
    if (!submission->keyLocation.empty())
        json += ",\"keyLocation\":" + JsonString(submission->keyLocation);
    json += ",\"urlList\":[";
    for (std::size_t i = 0; i < submission->urls.size(); ++i) {
        utf8 = utf8 && IsUtf8(submission->urls[i]);
        json += (i ? "," : "") + JsonString(submission->urls[i]);
    }
    json += "]}";
    if (!utf8)
        return 0;
    const auto again = ParseIndexNowBody(json, error);
    FUZZ_CHECK(again && again->host == submission->host && again->key == submission->key
               && again->keyLocation == submission->keyLocation && again->urls == submission->urls);
    return 0;
}
