/*
 * Turns an endpoint's raw answer into an outcome and a one-line reason for the report.
 * ClassifyIndexNowAnswer maps the status and pulls any readable reason out of the body head
 * through AnswerBodyReason. For a 429 it reads Retry-After with RetryAfterMs, which parses HTTP
 * dates with ReadHttpDate. The now passed in is used only to turn a Retry-After date into a wait.
 */
#include "indexnow/indexnowanswer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

QString IndexNowOutcomeName(IndexNowOutcome outcome)
{
    switch (outcome) {
    case IndexNowOutcome::Accepted: return QStringLiteral("accepted");
    case IndexNowOutcome::Pending: return QStringLiteral("pending");
    case IndexNowOutcome::BadFormat: return QStringLiteral("bad format");
    case IndexNowOutcome::KeyNotValid: return QStringLiteral("key not valid");
    case IndexNowOutcome::Unprocessable: return QStringLiteral("addresses refused");
    case IndexNowOutcome::TryLater: return QStringLiteral("try later");
    case IndexNowOutcome::Failed: return QStringLiteral("failed");
    case IndexNowOutcome::NotSent: return QStringLiteral("not sent");
    }
    return {};
}

bool IsIndexNowSuccess(IndexNowOutcome outcome) { return outcome == IndexNowOutcome::Accepted; }

QDateTime ReadHttpDate(const QString &text)
{
    // "Sun, 06 Nov 1994 08:49:37 GMT", and the two older forms a server may
    // still send: "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994".
    static const QRegularExpression imf(
        QStringLiteral("^[A-Za-z]{3}, (\\d{2}) ([A-Za-z]{3}) (\\d{4}) (\\d{2}):(\\d{2}):(\\d{2}) GMT$"));
    static const QRegularExpression rfc850(
        QStringLiteral("^[A-Za-z]+, (\\d{2})-([A-Za-z]{3})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2}) GMT$"));
    static const QRegularExpression asctime(
        QStringLiteral("^[A-Za-z]{3} ([A-Za-z]{3}) +(\\d{1,2}) (\\d{2}):(\\d{2}):(\\d{2}) (\\d{4})$"));
    static const QStringList months{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The patterns check only shape; an unknown month name gives indexOf -1 and so month 0, which
    // the range check below refuses.
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (const auto m = imf.match(text); m.hasMatch()) {
        day = m.captured(1).toInt();
        month = int(months.indexOf(m.captured(2))) + 1;
        year = m.captured(3).toInt();
        hour = m.captured(4).toInt();
        minute = m.captured(5).toInt();
        second = m.captured(6).toInt();
    } else if (const auto m = rfc850.match(text); m.hasMatch()) {
        day = m.captured(1).toInt();
        month = int(months.indexOf(m.captured(2))) + 1;
        year = m.captured(3).toInt();
        // Two-digit years are placed around 1970: 94 becomes 1994, 05 becomes 2005.
        year += year < 70 ? 2000 : 1900;
        hour = m.captured(4).toInt();
        minute = m.captured(5).toInt();
        second = m.captured(6).toInt();
    } else if (const auto m = asctime.match(text); m.hasMatch()) {
        month = int(months.indexOf(m.captured(1))) + 1;
        day = m.captured(2).toInt();
        hour = m.captured(3).toInt();
        minute = m.captured(4).toInt();
        second = m.captured(5).toInt();
        year = m.captured(6).toInt();
    } else {
        return {};
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // QDate and QTime reject out-of-range fields such as day 31 in April or hour 24; the weekday
    // name is never checked.
    if (month < 1 || !date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

qint64 RetryAfterMs(const QByteArray &value, const QDateTime &now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return -1;
    // Only ASCII digits count as seconds; a sign or a fraction sends the value on to the date
    // forms instead.
    bool digitsOnly = true;
    for (const char c : text)
        digitsOnly = digitsOnly && c >= '0' && c <= '9';
    if (digitsOnly) {
        bool ok = false;
        // More than 12 digits is refused as -1 rather than read, which keeps seconds * 1000 far
        // from qint64 overflow; "120" gives 120000.
        const qint64 seconds = text.size() <= 12 ? text.toLongLong(&ok) : 0;
        return ok ? seconds * 1000 : -1;
    }
    const QDateTime when = ReadHttpDate(QString::fromLatin1(text));
    if (!when.isValid())
        return -1;
    // A date already past gives 0, meaning retry at once.
    return std::max<qint64>(0, now.msecsTo(when));
}

namespace {

QString OneLineBounded(QString text)
{
    // Control, format and line or paragraph separators become spaces so that simplified()
    // collapses them with other whitespace into single spaces.
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    text = text.simplified();
    // Cuts to one below the limit and adds an ellipsis, so the result is exactly
    // kMaxAnswerReasonLength long. A high surrogate left at the cut is dropped so no half pair
    // remains, making the result one shorter.
    if (text.size() > kMaxAnswerReasonLength) {
        text.truncate(kMaxAnswerReasonLength - 1);
        if (text.back().isHighSurrogate())
            text.chop(1);
        text += QChar(0x2026);
    }
    return text;
}

} // namespace

QString AnswerBodyReason(const QByteArray &body, const QByteArray &contentType)
{
    if (body.trimmed().isEmpty())
        return {};
    const QJsonDocument json = QJsonDocument::fromJson(body);
    if (json.isObject()) {
        const QJsonObject o = json.object();
        // Fields are tried in this order and the first non-blank string wins. Non-string values
        // such as a numeric code are passed over, and a JSON object with none gives empty rather
        // than falling back to raw text.
        for (const char *name : {"message", "reason", "error", "code"})
            if (const QJsonValue v = o.value(QLatin1String(name)); v.isString() && !v.toString().trimmed().isEmpty())
                return OneLineBounded(v.toString());
        return {};
    }
    // A body that is not JSON and holds a NUL byte is taken as binary and yields no reason.
    if (body.contains('\0'))
        return {};
    QString text = QString::fromUtf8(body);
    const bool markup = contentType.toLower().contains("html") || text.trimmed().startsWith(QLatin1Char('<'));
    if (markup) {
        // Script, style and head elements are removed with their content first. Remaining tags,
        // including one cut off before its closing '>', become spaces.
        static const QRegularExpression hidden(QStringLiteral("<(script|style|head)\\b.*?</\\1\\s*>"),
                                               QRegularExpression::CaseInsensitiveOption
                                                   | QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression tag(QStringLiteral("<[^>]*>?"));
        text.remove(hidden);
        text.replace(tag, QStringLiteral(" "));
    }
    return OneLineBounded(text);
}

IndexNowResult ClassifyIndexNowAnswer(const IndexNowAnswer &answer, const QDateTime &now)
{
    IndexNowResult result;
    result.status = answer.status;
    // Status 0 means no HTTP answer arrived; the poster's error text becomes the reason.
    if (answer.status == 0) {
        result.outcome = IndexNowOutcome::Failed;
        result.reason = answer.error.isEmpty() ? QStringLiteral("no answer") : answer.error;
        return result;
    }
    const QString said = AnswerBodyReason(answer.bodyHead, answer.contentType);
    // Only 400, 403, 422 and unlisted statuses carry the body's own words; the reasons for 200,
    // 202 and 429 ignore the body.
    auto withSaid = [&](const QString &text) { return said.isEmpty() ? text : text + QStringLiteral(": ") + said; };
    switch (answer.status) {
    case 200:
        result.outcome = IndexNowOutcome::Accepted;
        result.reason = QStringLiteral("received (200)");
        break;
    case 202:
        result.outcome = IndexNowOutcome::Pending;
        result.reason = QStringLiteral("received, key validation pending (202)");
        break;
    case 400:
        result.outcome = IndexNowOutcome::BadFormat;
        result.reason = withSaid(QStringLiteral("bad format (400)"));
        break;
    case 403:
        result.outcome = IndexNowOutcome::KeyNotValid;
        result.reason = withSaid(QStringLiteral("key not valid (403)"));
        break;
    case 422:
        result.outcome = IndexNowOutcome::Unprocessable;
        result.reason = withSaid(QStringLiteral("addresses not on the host or key not matching (422)"));
        break;
    case 429:
        result.outcome = IndexNowOutcome::TryLater;
        result.retryAfterMs = RetryAfterMs(answer.retryAfter, now);
        // Milliseconds are rounded up to whole seconds: 1500 ms shows as 2 s, 0 ms as 0 s.
        result.reason = result.retryAfterMs >= 0
            ? QStringLiteral("too many requests (429); try again in %1 s").arg((result.retryAfterMs + 999) / 1000)
            : QStringLiteral("too many requests (429); try later");
        break;
    default:
        result.outcome = IndexNowOutcome::Failed;
        result.reason = withSaid(QStringLiteral("the endpoint answered %1").arg(answer.status));
        break;
    }
    return result;
}
