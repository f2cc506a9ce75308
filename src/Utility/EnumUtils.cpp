/*
 * Splits an enumeration key at its capitals and joins the lower-cased parts into readable words.
 */
#include "EnumUtils.h"

#include <QRegularExpression>
#include <QStringList>

namespace enum_utils {

QString keyToPrettyString(const char* key)
{
    if (key == nullptr) {
        return QString();
    }

    // Digits and underscores stay with the word before them, while adjacent capitals split:
    // GPSLost gives "g p s lost".
    static const QRegularExpression wordExpression(QStringLiteral("[A-Z][^A-Z]*"));

    QStringList words;
    QRegularExpressionMatchIterator it = wordExpression.globalMatch(QString::fromLatin1(key));
    while (it.hasNext()) {
        words.append(it.next().captured(0).toLower());
    }
    return words.join(QLatin1Char(' '));
}

} // namespace enum_utils
