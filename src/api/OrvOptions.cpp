/*
 * Makes the default instrument widget on first request and keeps it, and registers its type so
 * that QML can refer to it but not create one.
 */
#include "OrvOptions.h"

#include <QtQml>

OrvOptions::OrvOptions(QObject* parent)
    : QObject(parent)
{
    qmlRegisterUncreatableType<CustomInstrumentWidget>("Orvane", 1, 0, "CustomInstrumentWidget", "Reference only");
}

CustomInstrumentWidget* OrvOptions::instrumentWidget()
{
    if (!_defaultInstrumentWidget) {
        _defaultInstrumentWidget = new CustomInstrumentWidget(this);
    }
    return _defaultInstrumentWidget;
}
