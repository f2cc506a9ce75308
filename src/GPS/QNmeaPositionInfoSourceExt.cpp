/*
 * Lets the base class decode an NMEA sentence first, then reads the geoid separation out of the
 * same bytes and keeps it beside the position.
 */
#include "QNmeaPositionInfoSourceExt.h"

#include <QByteArray>
#include <QList>

bool QNmeaPositionInfoSourceExt::ggaGeoidSeparation(const char* data, int size, double* separation)
{
    // The size test comes first so that data[5] is inside the buffer. The talker letters at 1 and
    // 2 are not compared: $GPGGA and $GNGGA both pass.
    if (size <= 5 || data[0] != '$' || data[3] != 'G' || data[4] != 'G' || data[5] != 'A') {
        return false;
    }
    QByteArray sentence(data, size);
    // The checksum and the line end are not part of the last field.
    const int star = sentence.indexOf('*');
    if (star >= 0) {
        sentence.truncate(star);
    }
    const QList<QByteArray> fields = sentence.trimmed().split(',');
    if (fields.size() < 12 || fields.at(11).isEmpty()) {
        return false;
    }
    bool ok = false;
    const double value = fields.at(11).toDouble(&ok);
    if (!ok) {
        return false;
    }
    *separation = value;
    return true;
}

bool QNmeaPositionInfoSourceExt::parsePosInfoFromNmeaData(const char* data, int size, QGeoPositionInfo* posInfo, bool* hasFix)
{
    const bool parsed = QNmeaPositionInfoSource::parsePosInfoFromNmeaData(data, size, posInfo, hasFix);
    double separation = 0;
    // A rejected sentence, or a GGA with field 11 empty, leaves the earlier separation standing.
    if (parsed && ggaGeoidSeparation(data, size, &separation)) {
        _geoidSeparation = separation;
    }
    return parsed;
}
