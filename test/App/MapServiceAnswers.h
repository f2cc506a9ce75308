#pragma once

#include "ImageBytes.h"

// The answers of the loopback map services that the drivers of the in-process program
// stand up for it: map tiles and terrain carpets.

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace MapServiceAnswers {

// A map tile of one colour with its request path written on it, as a loopback tile
// service serves it.
inline QByteArray labelledTile(const QByteArray& path, const QColor& colour)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(Qt::darkBlue);
    painter.drawText(QRect(8, 8, 240, 240), Qt::AlignCenter | Qt::TextWrapAnywhere, QString::fromUtf8(path));
    painter.end();
    return pngBytes(image);
}

// The corners a terrain carpet request names: south, west, north, east.
inline QStringList carpetCorners(const QByteArray& path)
{
    return QUrlQuery(QUrl(QString::fromUtf8(path)).query()).queryItemValue(QStringLiteral("points")).split(QLatin1Char(','));
}

// A loopback terrain service's answer: flat ground at `height` over the carpet the
// request names.
inline QByteArray flatCarpet(const QByteArray& path, double height)
{
    const QStringList p = carpetCorners(path);
    QJsonArray rows;
    for (int r = 0; r < 11; ++r) {
        QJsonArray row;
        for (int c = 0; c < 11; ++c) {
            row.append(height);
        }
        rows.append(row);
    }
    const QJsonObject data { { "bounds", QJsonObject { { "sw", QJsonArray { p.value(0).toDouble(), p.value(1).toDouble() } },
                                                       { "ne", QJsonArray { p.value(2).toDouble(), p.value(3).toDouble() } } } },
                             { "stats", QJsonObject { { "min", height }, { "max", height }, { "avg", height } } },
                             { "carpet", rows } };
    return QJsonDocument(QJsonObject { { "status", "success" }, { "data", data } }).toJson(QJsonDocument::Compact);
}

} // namespace MapServiceAnswers
