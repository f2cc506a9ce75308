/*
 * Declares a control for a single coordinate and its adapter, which turns the model's optional
 * value and error result into a plain readable and writable QML property.
 */
#pragma once

#include "Control.h"
#include "GuidedActions/Utils/GuidedActionsTypes.h"

#include <QGeoCoordinate>
#include <QSharedPointer>

#include <optional>

namespace guided_actions {

// One geographic coordinate typed or picked by the operator; it only validates and stores.
class CoordinateEntry : public Control
{
    Q_OBJECT

public:
    static Result<QSharedPointer<CoordinateEntry>> createShared(QObject* parent = nullptr);

    explicit CoordinateEntry(QObject* parent = nullptr) : Control(parent) {}

    Id id() const override { return Id::CoordinateEntry; }

    // Empty until the first valid coordinate is set; after that it holds a valid one for good,
    // since the setter can replace it but not remove it.
    const std::optional<QGeoCoordinate>& coordinate() const { return _coordinate; }
    Result<void> setCoordinate(const QGeoCoordinate& coordinate);

signals:
    void coordinateChanged(QGeoCoordinate coordinate);

private:
    std::optional<QGeoCoordinate> _coordinate;
};

class CoordinateEntryUiAdapter : public ControlUiAdapter
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate coordinate READ coordinate WRITE setCoordinate NOTIFY coordinateChanged)

public:
    CoordinateEntryUiAdapter(const QSharedPointer<CoordinateEntry>& entry, QObject* parent = nullptr);

    // Check isValid() on the result: an invalid coordinate is returned while the entry is empty or
    // null.
    QGeoCoordinate coordinate() const;
    void setCoordinate(const QGeoCoordinate& coordinate);

signals:
    void coordinateChanged(QGeoCoordinate coordinate);

private:
    QSharedPointer<CoordinateEntry> _entry;
};

} // namespace guided_actions
