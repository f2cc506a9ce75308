#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include <chrono>

namespace guided_actions {

// A value edited by dragging. The UI value follows every write at once; the
// committed value, which the model consumes, changes at most once per hold interval
// and always ends on the last write. While paused only the UI value moves.
class ChockedVariant : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)

public:
    ChockedVariant(const QVariant& initial, std::chrono::milliseconds hold, QObject* parent = nullptr);

    const QVariant& value() const { return _value; }
    const QVariant& uiValue() const { return _uiValue; }
    bool paused() const { return _paused; }

    void setValue(const QVariant& value);
    // The model's write: cancels a pending commit and sets both values at once.
    void forceValue(const QVariant& value);
    void setPaused(bool paused);

signals:
    void valueChanged(QVariant value);
    void uiValueChanged(QVariant value);
    void pausedChanged(bool paused);

private:
    void _setUiValue(const QVariant& value);
    void _setValue(const QVariant& value);

    QVariant _uiValue;
    QVariant _value;
    QTimer _holdTimer;
    bool _paused = false;
};

class ChockedReal : public ChockedVariant
{
    Q_OBJECT
    Q_PROPERTY(double value READ uiReal WRITE setReal NOTIFY uiRealChanged)
    Q_PROPERTY(double min READ min NOTIFY minChanged)
    Q_PROPERTY(double max READ max NOTIFY maxChanged)

public:
    ChockedReal(std::chrono::milliseconds hold, QObject* parent = nullptr);

    void setReal(double value);
    double real() const;
    double uiReal() const;

    double min() const { return _min; }
    double max() const { return _max; }
    void setMin(double min);
    void setMax(double max);

signals:
    void uiRealChanged(double value);
    void minChanged(double min);
    void maxChanged(double max);

private:
    double _min;
    double _max;
};

class ChockedCoordinate : public ChockedVariant
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate value READ uiCoordinate WRITE setCoordinate NOTIFY uiCoordinateChanged)

public:
    ChockedCoordinate(std::chrono::milliseconds hold, QObject* parent = nullptr);

    void setCoordinate(const QGeoCoordinate& coordinate);
    QGeoCoordinate coordinate() const;
    QGeoCoordinate uiCoordinate() const;

signals:
    void uiCoordinateChanged(QGeoCoordinate coordinate);
};

} // namespace guided_actions
