#include "state/textfile.h"
#include "state/programstate.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

QString DecodeFileText(const QByteArray &bytes)
{
    {
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString s = dec.decode(bytes);
        if (!dec.hasError())
            return s;
    }
    // Mixed content: decode each line on its own.
    QString out;
    out.reserve(bytes.size());
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype nl = bytes.indexOf('\n', start);
        qsizetype end = nl < 0 ? bytes.size() : nl + 1;
        QByteArray line = bytes.mid(start, end - start);
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString s = dec.decode(line);
        out += dec.hasError() ? QString::fromLatin1(line) : s;
        start = end;
    }
    return out;
}

bool TextReader::open(const QString &path, qint64 maxBytes)
{
    m_pos = 0;
    m_text.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = f.errorString();
        return false;
    }
    QByteArray bytes = maxBytes >= 0 ? f.read(maxBytes) : f.readAll();
    if (f.error() != QFileDevice::NoError) {
        m_error = f.errorString();
        return false;
    }
    m_text = DecodeFileText(bytes);
    return true;
}

void TextReader::consumeLineEnd()
{
    if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('\r'))
        ++m_pos;
    if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('\n'))
        ++m_pos;
}

bool TextReader::ReadTextLine(QString &line)
{
    if (atEnd())
        return false;
    qsizetype i = m_pos;
    const qsizetype n = m_text.size();
    while (i < n && m_text[i] != QLatin1Char('\r') && m_text[i] != QLatin1Char('\n'))
        ++i;
    line = m_text.mid(m_pos, i - m_pos);
    m_pos = i;
    consumeLineEnd();
    return true;
}

bool TextReader::ReadItem(QString &item)
{
    if (atEnd())
        return false;
    const qsizetype n = m_text.size();
    while (m_pos < n && (m_text[m_pos] == QLatin1Char(' ') || m_text[m_pos] == QLatin1Char('\t')))
        ++m_pos;
    if (m_pos < n && m_text[m_pos] == QLatin1Char('"')) {
        // A doubled quote inside a quoted item stands for one quote.
        item.clear();
        qsizetype i = m_pos + 1;
        for (;;) {
            qsizetype close = m_text.indexOf(QLatin1Char('"'), i);
            if (close < 0) {
                item += QStringView(m_text).mid(i);
                m_pos = n;
                break;
            }
            item += QStringView(m_text).mid(i, close - i);
            if (close + 1 < n && m_text[close + 1] == QLatin1Char('"')) {
                item += QLatin1Char('"');
                i = close + 2;
                continue;
            }
            m_pos = close + 1;
            break;
        }
        // Whatever stands between the closing quote and the delimiter is dropped.
        while (m_pos < n && m_text[m_pos] != QLatin1Char(',') && m_text[m_pos] != QLatin1Char('\r')
               && m_text[m_pos] != QLatin1Char('\n'))
            ++m_pos;
    } else {
        qsizetype i = m_pos;
        while (i < n && m_text[i] != QLatin1Char(',') && m_text[i] != QLatin1Char('\r')
               && m_text[i] != QLatin1Char('\n'))
            ++i;
        item = m_text.mid(m_pos, i - m_pos);
        m_pos = i;
    }
    if (m_pos < n && m_text[m_pos] == QLatin1Char(','))
        ++m_pos;
    else
        consumeLineEnd();
    return true;
}

double LeadingNumber(const QString &text, bool *found)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    qsizetype start = i;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    bool digits = false;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        ++i;
        digits = true;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
            ++i;
            digits = true;
        }
    }
    if (found)
        *found = digits;
    if (!digits)
        return 0;
    return text.mid(start, i - start).toDouble();
}

bool TextReader::ReadNumber(double &value)
{
    QString item;
    if (!ReadItem(item))
        return false;
    value = LeadingNumber(item);
    return true;
}

void TextWriter::WriteTextLine(const QString &text)
{
    m_bytes += text.toUtf8();
    m_bytes += "\r\n";
}

void TextWriter::WriteNumberLine(long long n)
{
    WriteTextLine(SpacedNumber(n) + QLatin1Char(' '));
}

bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    return true;
}

bool TextWriter::save(const QString &path)
{
    return WriteFileAtomically(path, m_bytes, &m_error);
}

QString QuoteItem(const QString &item)
{
    if (!item.contains(QLatin1Char(',')) && !item.contains(QLatin1Char('"')) && !item.startsWith(QLatin1Char(' '))
        && !item.startsWith(QLatin1Char('\t')))
        return item;
    QString inner = item;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}
