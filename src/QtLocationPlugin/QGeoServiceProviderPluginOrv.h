#pragma once

#include <QtCore/QObject>
#include <QtLocation/QGeoServiceProviderFactory>

/// The program's geo-service plugin ("Orvane"): a tiled mapping engine over the tile
/// cache and a geocoding engine.
class QGeoServiceProviderFactoryOrv : public QObject, public QGeoServiceProviderFactory
{
    Q_OBJECT
    Q_INTERFACES(QGeoServiceProviderFactory)
    Q_PLUGIN_METADATA(IID "org.qt-project.qt.geoservice.serviceproviderfactory/5.0" FILE "orv_maps_plugin.json")

public:
    QGeoCodingManagerEngine* createGeocodingManagerEngine(const QVariantMap& parameters, QGeoServiceProvider::Error* error,
                                                          QString* errorString) const override;
    QGeoMappingManagerEngine* createMappingManagerEngine(const QVariantMap& parameters, QGeoServiceProvider::Error* error,
                                                         QString* errorString) const override;
    QGeoRoutingManagerEngine* createRoutingManagerEngine(const QVariantMap& parameters, QGeoServiceProvider::Error* error,
                                                         QString* errorString) const override;
    QPlaceManagerEngine* createPlaceManagerEngine(const QVariantMap& parameters, QGeoServiceProvider::Error* error,
                                                  QString* errorString) const override;
};

/// Registers the plugin with Qt's static plugins; call once before the application object exists.
void registerOrvGeoServicePlugin();
