/*
 * Turns a GeoJSON object into zones and map objects and keeps four QML models filled with the
 * objects to draw. parseContent reads into a Content, takeContent swaps the zones in, and
 * _constructRestrictions lists their displays, builds the grid over their boxes and fills the
 * models. After that updateRenderedDisplay adds and removes rows as the viewport moves. The
 * features hold bare pointers to the displays, so _displays decides which ones this document
 * deletes.
 */
#include "GeoJsonDocument.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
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

// A Ring has no list of its own and gives null; such a display stays in _displays but out of the
// models.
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

GeoJsonDocument::Content::~Content()
{
    // Map objects no document took over (a read that was dropped) go with the content.
    for (const auto& feature : features.getFeatures()) {
        for (GeoJsonDisplay* display : feature->getDisplayObjects()) {
            display->deleteLater();
        }
    }
}

bool GeoJsonDocument::parseContent(const QJsonObject& document, Content& content)
{
    // A GeoJSON text may be one Feature rather than a collection: a file of one zone.
    QJsonObject root = document;
    if (!root.contains(QStringLiteral("features"))
        && root.value(QStringLiteral("type")).toString() == QLatin1String("Feature")) {
        // The new root holds nothing but the features array, so title, revision and description
        // stay empty for a single Feature.
        root = QJsonObject();
        root.insert(QStringLiteral("features"), QJsonArray { document });
    }
    if (!root.value(QStringLiteral("features")).isArray()) {
        qCWarning(GeoJsonLog) << "GeoJSON document does not contain a valid features array.";
        return false;
    }
    // A missing or non-string entry reads as an empty text and does not fail the file.
    const auto text = [&root](const char* key) {
        const QJsonValue value = root.value(QLatin1String(key));
        return value.isString() ? value.toString() : QString();
    };
    content.title = text("name");
    content.revision = text("revision");
    content.description = text("description");
    if (!content.features.parse(root)) {
        qCWarning(GeoJsonLog) << "parse" << "failed to parse features";
        return false;
    }
    return true;
}

bool GeoJsonDocument::parse(const QJsonObject& document)
{
    // Cleared before reading, so a document that fails to parse ends up empty rather than with its
    // old zones.
    clear();
    Content content;
    if (!parseContent(document, content)) {
        return false;
    }
    takeContent(content);
    return true;
}

void GeoJsonDocument::takeContent(Content& content, const QGeoRectangle& viewport)
{
    // The models are emptied with the new displays put in (before any deferred delete).
    for (GeoJsonDisplay* display : qAsConst(_displays)) {
        // Not deleted at once: the models show these until _constructRestrictions empties them,
        // and the signals below are sent before that.
        display->deleteLater();
    }
    _displays.clear();
    // Cleared ahead of the swap, so content is left without features and its destructor does not
    // delete the displays taken over here.
    _featureCollection.clear();
    _featureCollection.swap(content.features);
    _title = content.title;
    _revision = content.revision;
    _description = content.description;
    _isEmpty = _featureCollection.count() == 0;
    emit metaDataChanged();
    emit isEmptyChanged();
    _constructRestrictions(viewport);
}

void GeoJsonDocument::constructRestrictions()
{
    // An invalid rectangle stands for no viewport, which puts every display that has a model into
    // it.
    _constructRestrictions(QGeoRectangle());
}

void GeoJsonDocument::_constructRestrictions(const QGeoRectangle& viewport)
{
    _emptyModels();
    // Forgotten without deleting, as the features still hold these displays and hand them back in
    // the loop below.
    _displays.clear();
    std::vector<QGeoRectangle> boxes;
    for (const auto& feature : _featureCollection.getFeatures()) {
        for (GeoJsonDisplay* display : feature->getDisplayObjects()) {
            _displays.append(display);
            // Pushed in step with _displays, so that box i of the grid belongs to _displays.at(i).
            boxes.push_back(display->boundingBox());
        }
    }
    _displayGrid.build(boxes);

    // Each model filled in one insertion, in displays-list order.
    QHash<QmlObjectListModel*, QList<QObject*>> shown;
    const auto show = [&](GeoJsonDisplay* display) {
        if (QmlObjectListModel* model = _modelFor(display)) {
            shown[model].append(display);
        }
    };
    if (viewport.isValid()) {
        for (uint32_t index : _displayGrid.candidates(viewport)) {
            GeoJsonDisplay* display = _displays.at(static_cast<int>(index));
            // The grid answers by whole cells, so a candidate may lie beside the viewport; the box
            // itself decides.
            if (display->boundingBox().intersects(viewport)) {
                show(display);
            }
        }
    } else {
        for (GeoJsonDisplay* display : qAsConst(_displays)) {
            show(display);
        }
    }
    for (auto it = shown.begin(); it != shown.end(); ++it) {
        it.key()->append(it.value());
    }
}

void GeoJsonDocument::updatePolygonResolution(PolygonResolution resolution)
{
    // Includes polygons out of view, so one that is shown later already has the right outline.
    for (GeoJsonDisplay* display : qAsConst(_displays)) {
        if (display->type() == GeoJsonType::Polygon && display->resolution() != resolution) {
            display->setResolution(resolution);
        }
    }
}

// Only the displays the grid offers for the viewport, and those shown now, are looked
// at: a viewport over a few zones of a large file costs what those few do.
void GeoJsonDocument::updateRenderedDisplay(const QGeoRectangle& viewport)
{
    // With an invalid viewport both stay empty and the models lose all their rows, unlike in
    // _constructRestrictions, where it shows everything.
    QSet<QObject*> meeting;
    QList<GeoJsonDisplay*> inOrder;
    if (viewport.isValid()) {
        for (uint32_t index : _displayGrid.candidates(viewport)) {
            GeoJsonDisplay* display = _displays.at(static_cast<int>(index));
            if (_modelFor(display) && display->boundingBox().intersects(viewport)) {
                meeting.insert(display);
                inOrder.append(display);
            }
        }
    }

    QSet<QObject*> present;
    for (QmlObjectListModel* model : { &_circleRestrictions, &_polygonRestrictions, &_lineRestrictions, &_pointRestrictions }) {
        // Backwards, because removeAt moves later rows up: going forwards over A, B, C, removing B
        // would put C in row 1 and skip it.
        for (int row = model->count() - 1; row >= 0; --row) {
            QObject* display = (*model)[row];
            if (meeting.contains(display)) {
                present.insert(display);
            } else {
                model->removeAt(row);
            }
        }
    }

    QHash<QmlObjectListModel*, QList<QObject*>> added;
    for (GeoJsonDisplay* display : qAsConst(inOrder)) {
        if (!present.contains(display)) {
            // Not null here, as inOrder took only displays that have a model.
            added[_modelFor(display)].append(display);
        }
    }
    for (auto it = added.begin(); it != added.end(); ++it) {
        // Rows that stayed keep their places and new ones go to the end, so after moving the map a
        // model need not follow the order of _displays.
        it.key()->append(it.value());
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
    // Goes together with the list: old indexes would point past the end of an empty _displays.
    _displayGrid.clear();
    _featureCollection.clear();
    _isEmpty = true;
    emit metaDataChanged();
    emit isEmptyChanged();
}

void GeoJsonDocument::takeContentOf(GeoJsonDocument& other)
{
    clear();
    other._emptyModels();
    // Forgotten, not deleted: other.clear() below would otherwise schedule the deletion of
    // displays that now belong here.
    other._displays.clear();
    _featureCollection.swap(other._featureCollection);
    _title = other._title;
    _revision = other._revision;
    _description = other._description;
    _isEmpty = _featureCollection.count() == 0;
    other.clear();
    // clear has already sent both signals for the empty state; this pair announces the texts taken
    // over.
    emit metaDataChanged();
    emit isEmptyChanged();
    constructRestrictions();
}
