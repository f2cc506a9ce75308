/*
 * Hands Qt Location the engines behind this plugin and enters the plugin in Qt's static list.
 * Mapping and geocoding each get a new engine that reports problems through the error arguments,
 * while routing and places are not offered. The registration has to run before a service provider
 * looks the plugin up by name.
 */
#include "QGeoServiceProviderPluginOrv.h"

#include "QGeoCodingManagerEngineOrv.h"
#include "QGeoTiledMappingManagerEngineOrv.h"

#include <QtCore/QtPlugin>

// Made by moc for the factory's plugin record.
QStaticPlugin qt_static_plugin_QGeoServiceProviderFactoryOrv();

QGeoCodingManagerEngine* QGeoServiceProviderFactoryOrv::createGeocodingManagerEngine(const QVariantMap& parameters,
                                                                                     QGeoServiceProvider::Error* error,
                                                                                     QString* errorString) const
{
    return new QGeoCodingManagerEngineOrv(parameters, error, errorString);
}

QGeoMappingManagerEngine* QGeoServiceProviderFactoryOrv::createMappingManagerEngine(const QVariantMap& parameters,
                                                                                    QGeoServiceProvider::Error* error,
                                                                                    QString* errorString) const
{
    return new QGeoTiledMappingManagerEngineOrv(parameters, error, errorString);
}

QGeoRoutingManagerEngine* QGeoServiceProviderFactoryOrv::createRoutingManagerEngine(const QVariantMap&,
                                                                                    QGeoServiceProvider::Error*,
                                                                                    QString*) const
{
    // A null engine stands for a feature that is not provided; the error arguments are left
    // untouched.
    return nullptr;
}

QPlaceManagerEngine* QGeoServiceProviderFactoryOrv::createPlaceManagerEngine(const QVariantMap&, QGeoServiceProvider::Error*,
                                                                             QString*) const
{
    return nullptr;
}

void registerOrvGeoServicePlugin()
{
    // The plugin is linked into the program rather than loaded from a folder.
    static const bool registered = [] {
        // Runs on the first call only, as the initialiser of a function-local static, so a
        // repeated call does not add the plugin twice.
        qRegisterStaticPluginFunction(qt_static_plugin_QGeoServiceProviderFactoryOrv());
        return true;
    }();
    Q_UNUSED(registered)
}
