/*
 * Picks the largest unit, in steps of 1024, that the size reaches, and divides as a double to keep
 * the fraction: 1536 becomes 1.5kB, with the system locale's decimal separator.
 */
#include "OrvMapEngine.h"

#include <QLocale>

QString OrvMapEngine::bigSizeToString(quint64 size)
{
    QLocale kLocale = QLocale::system();
    if (size < 1024) {
        return kLocale.toString(size);
    } else if (size < 1024ull * 1024) {
        return kLocale.toString(static_cast<double>(size) / 1024.0, 'f', 1) + QStringLiteral("kB");
    } else if (size < 1024ull * 1024 * 1024) {
        return kLocale.toString(static_cast<double>(size) / (1024.0 * 1024), 'f', 1) + QStringLiteral("MB");
    } else if (size < 1024ull * 1024 * 1024 * 1024) {
        return kLocale.toString(static_cast<double>(size) / (1024.0 * 1024 * 1024), 'f', 1) + QStringLiteral("GB");
    }
    // The last unit, so the number itself grows from here on.
    return kLocale.toString(static_cast<double>(size) / (1024.0 * 1024 * 1024 * 1024), 'f', 1) + QStringLiteral("TB");
}
