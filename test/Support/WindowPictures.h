#pragma once

// Pictures of a window test: an item as drawn, kept in the run's pictures folder
// (SKYLOOM_PICTURES_DIR) when one is set, and the colours an area of it shows (an icon or
// a drawing is more than a plain fill).

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>

// The item as drawn, saved as fileName in the pictures folder when one is set. Null when it
// could not be grabbed within waitMs, or could not be saved there.
inline QImage takePicture(QQuickItem* item, const QString& fileName, int waitMs = 10000)
{
    QSharedPointer<QQuickItemGrabResult> grab = item ? item->grabToImage() : nullptr;
    if (!grab) {
        return {};
    }
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    if (!ready.wait(waitMs)) {
        return {};
    }
    const QImage picture = grab->image();
    const QString dir = qEnvironmentVariable("SKYLOOM_PICTURES_DIR");
    if (!dir.isEmpty() && !picture.isNull()) {
        QDir().mkpath(dir);
        if (!picture.save(QDir(dir).filePath(fileName))) {
            return {};
        }
    }
    return picture;
}

// Distinct colours in an area of a picture, looking at every step-th pixel of every step-th row.
inline int colours(const QImage& picture, const QRect& area, int step = 1)
{
    QSet<QRgb> found;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); y += step) {
        for (int x = inside.left(); x <= inside.right(); x += step) {
            found.insert(picture.pixel(x, y));
        }
    }
    return found.size();
}

// The same over the place of an item of the window the picture was taken of.
inline int coloursOver(const QImage& picture, const QQuickWindow* window, const QQuickItem* item, int step = 1)
{
    const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    const qreal ratio = picture.width() / qMax(1.0, qreal(window->width()));
    return colours(picture, QRect(area.topLeft() * ratio, area.size() * ratio), step);
}
