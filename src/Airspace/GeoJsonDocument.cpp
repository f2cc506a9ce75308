#include "GeoJsonDocument.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include "GeoJsonDisplay.h"
#include "GuidedActions/GuidedActionsLogging.h"

GeoJsonDocument::GeoJsonDocument(QObject* parent)
    : QObject(parent)
{
}

GeoJsonDocument::~GeoJsonDocument()
{
    _emptyModels();
    // The models no longer show them; nothing else refers to the displays.
    qDeleteAll(_displays);
    _displays.clear();
}

void GeoJsonDocument::_emptyModels()
{
    _circleRestrictions.clear();
    _polygonRestrictions.clear();
    _lineRestrictions.clear();
    _pointRestrictions.clear();
}

QmlObjectListModel* GeoJsonDocument::_modelFor(const GeoJsonDisplay* display)
{
    switch (display->type()) {
    case GeoJsonType::Point:      return &_pointRestrictions;
    case GeoJsonType::LineString: return &_lineRestrictions;
    case GeoJsonType::Circle:     return &_circleRestrictions;
    case GeoJsonType::Polygon:    return &_polygonRestrictions;
    case GeoJsonType::Ring:       break;
    }
    return nullptr;
}

bool GeoJsonDocument::parse(const QJsonObject& document)
{
    clear();
    // A GeoJSON text may be one Feature rather than a collection: a file of one zone.
    QJsonObject root = document;
    if (!root.contains(QStringLiteral("features"))
        && root.value(QStringLiteral("type")).toString() == QLatin1String("Feature")) {
        root = QJsonObject();
        root.insert(QStringLiteral("features"), QJsonArray { document });
    }
    if (!root.value(QStringLiteral("features")).isArray()) {
        qCWarning(GeoJsonLog) << "GeoJSON document does not contain a valid features array.";
        return false;
    }
    const auto text = [&root](const char* key) {
        const QJsonValue value = root.value(QLatin1String(key));
        return value.isString() ? value.toString() : QString();
    };
    _title = text("name");
    _revision = text("revision");
    _description = text("description");
    emit metaDataChanged();

    const bool ok = _featureCollection.parse(root);
    if (ok) {
        _isEmpty = _featureCollection.count() == 0;
        emit isEmptyChanged();
        constructRestrictions();
    } else {
        qCWarning(GeoJsonLog) << "parse" << "failed to parse features";
    }
    return ok;
}

void GeoJsonDocument::constructRestrictions()
{
    _emptyModels();
    _displays.clear();
    for (const auto& feature : _featureCollection.getFeatures()) {
        for (GeoJsonDisplay* display : feature->getDisplayObjects()) {
            _displays.append(display);
            if (QmlObjectListModel* model = _modelFor(display)) {
                model->append(display);
            }
        }
    }
}

void GeoJsonDocument::updatePolygonResolution(PolygonResolution resolution)
{
    for (GeoJsonDisplay* display : qAsConst(_displays)) {
        if (display->type() == GeoJsonType::Polygon && display->resolution() != resolution) {
            display->setResolution(resolution);
        }
    }
}

void GeoJsonDocument::updateRenderedDisplay(const QGeoRectangle& viewport)
{
    for (GeoJsonDisplay* display : qAsConst(_displays)) {
        QmlObjectListModel* model = _modelFor(display);
        if (!model) {
            continue;
        }
        if (display->boundingBox().intersects(viewport)) {
            model->appendIfNotPresent(display);
        } else {
            model->removeIfPresent(display);
        }
    }
}

void GeoJsonDocument::clear()
{
    _title.clear();
    _revision.clear();
    _description.clear();
    _emptyModels();
    for (GeoJsonDisplay* display : qAsConst(_displays)) {
        display->deleteLater();
    }
    _displays.clear();
    _featureCollection.clear();
    _isEmpty = true;
    emit metaDataChanged();
    emit isEmptyChanged();
}

void GeoJsonDocument::takeContentOf(GeoJsonDocument& other)
{
    clear();
    other._emptyModels();
    other._displays.clear();
    _featureCollection.swap(other._featureCollection);
    _title = other._title;
    _revision = other._revision;
    _description = other._description;
    _isEmpty = _featureCollection.count() == 0;
    other.clear();
    emit metaDataChanged();
    emit isEmptyChanged();
    constructRestrictions();
}
