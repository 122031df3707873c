#pragma once

#include <QByteArray>
#include <QFile>

#include <optional>

// A figure in kilobytes from this process's /proc/self/status ("VmRSS:",
// "VmHWM:" ...); none when the file or the line cannot be read.
inline std::optional<long> processStatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return std::nullopt;
}
