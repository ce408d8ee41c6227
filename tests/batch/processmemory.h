#pragma once
// The memory a running process has used, as the kernel reports it.
#include <QByteArray>
#include <QFile>
#include <QString>

// The peak resident memory of a running process so far, in kilobytes; -1
// when it cannot be read.
inline qint64 PeakMemoryKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
