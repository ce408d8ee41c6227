/*
 * Checks that the key file served at an address holds exactly the key, or writes one locally.
 * CheckKeyFile fetches at most kMaxKeyFileBytes and hands the document to JudgeKeyFile.
 * JudgeKeyFile fills in the file name, content and instruction in every case, then sets the state
 * and problem.
 */
#include "indexnow/keyfilecheck.h"

#include "indexnow/indexnowkey.h"
#include "state/textfile.h"

#include <QDir>
#include <QStringDecoder>

namespace {

QString KeyFileInstruction(const QUrl &address, const QString &key)
{
    QString folder = address.path();
    folder = folder.left(folder.lastIndexOf(QLatin1Char('/')) + 1);
    return QStringLiteral("Put a file named %1 that holds only the text %2 into the folder %3 of the site, "
                          "so that it is found at %4.")
        .arg(IndexNowKeyFileName(key), key, folder, address.toString());
}

// The file's text, or nothing when it is not UTF-8.
std::optional<QString> Utf8Text(QByteArray bytes)
{
    // A leading UTF-8 byte order mark is dropped so that it does not make the text differ from the
    // key.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

KeyFileCheck JudgeKeyFile(const QUrl &address, const QString &key, const WebDocument &fetched)
{
    KeyFileCheck check;
    check.address = address;
    check.status = fetched.status;
    check.fileName = IndexNowKeyFileName(key);
    check.content = key;
    check.instruction = KeyFileInstruction(address, key);
    const QString where = address.toString();
    // Checks run in a fixed order: no answer, then a status other than 200 (both Missing), then a
    // fetch error despite 200, bad UTF-8 and finally the text itself (all Wrong).
    if (!fetched.error.isEmpty() && fetched.status == 0) {
        check.state = KeyFileState::Missing;
        check.problem = QStringLiteral("The key file %1 could not be fetched: %2.").arg(where, fetched.error);
        return check;
    }
    if (fetched.status != 200) {
        check.state = KeyFileState::Missing;
        check.problem =
            QStringLiteral("The key file %1 is missing: the site answered %2.").arg(where).arg(fetched.status);
        return check;
    }
    if (!fetched.error.isEmpty()) {
        check.state = KeyFileState::Wrong;
        check.problem = QStringLiteral("The key file %1 is not a key file: %2.").arg(where, fetched.error);
        return check;
    }
    const std::optional<QString> text = Utf8Text(fetched.bytes);
    if (!text) {
        check.state = KeyFileState::Wrong;
        check.problem = QStringLiteral("The key file %1 is not UTF-8 text.").arg(where);
        return check;
    }
    // Surrounding whitespace such as a final newline is allowed; otherwise the comparison is exact
    // and case-sensitive.
    if (text->trimmed() != key) {
        check.state = KeyFileState::Wrong;
        check.problem = text->trimmed().isEmpty()
            ? QStringLiteral("The key file %1 is empty.").arg(where)
            : QStringLiteral("The key file %1 holds something other than the key.").arg(where);
        return check;
    }
    check.state = KeyFileState::Matches;
    return check;
}

KeyFileCheck CheckKeyFile(const QUrl &address, const QString &key, const FetchWebDocument &fetch)
{
    return JudgeKeyFile(address, key, fetch(address, kMaxKeyFileBytes));
}

QString WriteKeyFileLocally(const QString &folder, const QString &key, QString *error)
{
    if (!IsValidIndexNowKey(key)) {
        // The key names the file: anything else could name a path.
        if (error)
            *error = QStringLiteral("the key is not 8 to 128 letters, digits and \"-\"");
        return {};
    }
    // An empty return marks failure; a non-empty one is the path of the written file.
    const QString path = QDir(folder).filePath(IndexNowKeyFileName(key));
    if (!WriteFileAtomically(path, key.toUtf8(), error))
        return {};
    return path;
}
