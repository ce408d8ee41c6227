// The keystroke notation: any text is either refused with a reason and no
// keys or read into a bounded number of keys, and the notation made for a
// text types exactly that text.
#include "fuzzqt.h"
#include "manual/keystrokes.h"
#include "state/textfile.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

// One Enter per line break, as the notation types them.
QString TypedFor(QString source)
{
    source.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    source.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return source;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString notation = DecodeFileText(FuzzBytes(data, size));
    const ParsedKeys parsed = ParseKeystrokes(notation);
    if (parsed.ok)
        FUZZ_CHECK(parsed.error.isEmpty());
    else
        FUZZ_CHECK(parsed.keys.isEmpty() && !parsed.error.isEmpty());

    FuzzedDataProvider provider(data, size);
    const QString source = DecodeFileText(QByteArray::fromStdString(provider.ConsumeRemainingBytesAsString()));
    const ParsedKeys typed = ParseKeystrokes(KeystrokeText(source));
    FUZZ_CHECK(typed.ok);
    QString text;
    for (const KeyStroke &k : typed.keys) {
        FUZZ_CHECK(k.modifiers == Qt::NoModifier);
        text += k.text;
    }
    FUZZ_CHECK(text == TypedFor(source));
    return 0;
}
