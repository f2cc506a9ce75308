#pragma once

#include "OrvToolbox.h"

#include <QImage>
#include <QQuickImageProvider>

// The QML image provider "OrvImages" for pictures that arrive from a vehicle
// (optical-flow camera images). It keeps one picture, shared by all vehicles.
class OrvImageProvider : public OrvTool, public QQuickImageProvider
{
    Q_OBJECT

public:
    OrvImageProvider(OrvApplication* app, OrvToolbox* toolbox);
    ~OrvImageProvider() override;

    void setToolbox(OrvToolbox* toolbox) override;

    // Stores a copy of the picture, mirrored top to bottom; `index` (the
    // vehicle id) is not used.
    void setImage(QImage* image, int index = 0);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    QImage _image;
};
