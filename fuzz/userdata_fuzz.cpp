// The user data file (userdata.kvx): any file reads without harm and with
// waits a whole number holds, and what the options window writes (an
// address and two waits) reads back the same, unless it is not text.
#include "catalogue/datafiles.h"
#include "fuzzqt.h"
#include "state/textfile.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

void ReadsAnyFile(const QString &appDir, const QByteArray &bytes)
{
    FUZZ_CHECK(WriteFileAtomically(AppFilePath(appDir, QStringLiteral("userdata.kvx")), bytes, nullptr, false));
    UserData user;
    const ReadStatus status = ReadUserDataFile(appDir, user);
    FUZZ_CHECK(status == ReadStatus::Ok || status == ReadStatus::Short || status == ReadStatus::Damaged);
    FUZZ_CHECK(user.settingsRead >= 0 && user.settingsRead <= 3);
    if (status == ReadStatus::Ok)
        FUZZ_CHECK(user.settingsRead == 3);
}

void WrittenReadsBack(const QString &appDir, FuzzedDataProvider &provider)
{
    const int serverWait = provider.ConsumeIntegralInRange(-1000000, 1000000);
    const int feedbackWait = provider.ConsumeIntegralInRange(-1000000, 1000000);
    const QString createdBy = DecodeFileText(QByteArray::fromStdString(provider.ConsumeRandomLengthString(64)));
    const QString email = DecodeFileText(QByteArray::fromStdString(provider.ConsumeRemainingBytesAsString()));
    FUZZ_CHECK(WriteUserDataFile(appDir, createdBy, email, QString::number(serverWait), QString::number(feedbackWait)));
    UserData user;
    const ReadStatus status = ReadUserDataFile(appDir, user);
    // A NUL byte, or many control characters, in the address or the creator
    // line make a file that is not text: it reads as damaged, never as other
    // values.
    QByteArray written;
    FUZZ_CHECK(ReadRegularFile(AppFilePath(appDir, QStringLiteral("userdata.kvx")), -1, written));
    if (LooksBinary(written)) {
        FUZZ_CHECK(status == ReadStatus::Damaged);
        return;
    }
    FUZZ_CHECK(status == ReadStatus::Ok);
    FUZZ_CHECK(user.email == email);
    FUZZ_CHECK(user.serverWaitSeconds == serverWait);
    FUZZ_CHECK(user.feedbackWaitSeconds == feedbackWait);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString appDir = FuzzFolder();
    ReadsAnyFile(appDir, FuzzBytes(data, size));
    FuzzedDataProvider provider(data, size);
    WrittenReadsBack(appDir, provider);
    return 0;
}
