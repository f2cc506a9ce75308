/*
 * Declares the object a QML view binds to for the spot temperatures. The receiver's signals drive
 * the public slots, the slots fill the private fields, and the change signals make bindings read
 * the getters again. The four values are read-only as properties, while isValid can also be
 * written from QML.
 */
#pragma once

#include <QObject>

class VideoReceiver;

/// The spot temperatures of the thermal stream, rounded down to one decimal, for
/// the thermal overlay.
class CustomVideoReceiverUiAdapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isValid READ isValid WRITE setValid NOTIFY validChanged)
    Q_PROPERTY(float spotTemperatureMean READ spotTemperatureMean NOTIFY spotTemperatureMeanChanged)
    Q_PROPERTY(float spotTemperatureDeviation READ spotTemperatureDeviation NOTIFY spotTemperatureDeviationChanged)
    Q_PROPERTY(float spotTemperatureMin READ spotTemperatureMin NOTIFY spotTemperatureMinChanged)
    Q_PROPERTY(float spotTemperatureMax READ spotTemperatureMax NOTIFY spotTemperatureMaxChanged)

public:
    // The object is idle until setCustomVideoReceiver() is given a receiver.
    explicit CustomVideoReceiverUiAdapter(QObject* parent = nullptr);

    void setCustomVideoReceiver(VideoReceiver* receiver);

    bool isValid() const { return _valid; }
    float spotTemperatureMean() const { return _spotTemperatureMean; }
    float spotTemperatureDeviation() const { return _spotTemperatureDeviation; }
    float spotTemperatureMin() const { return _spotTemperatureMin; }
    float spotTemperatureMax() const { return _spotTemperatureMax; }

signals:
    void spotTemperatureMeanChanged();
    void spotTemperatureDeviationChanged();
    void spotTemperatureMinChanged();
    void spotTemperatureMaxChanged();
    void validChanged();

public slots:
    void setSpotTemperatureMean(float value);
    void setSpotTemperatureDeviation(float value);
    void setSpotTemperatureMin(float value);
    void setSpotTemperatureMax(float value);
    void setValid(bool valid);

private:
    // Returns true when `stored` took a new value, which tells the setter to emit its signal.
    bool _update(float& stored, float value);

    float _spotTemperatureMean = 0;
    float _spotTemperatureDeviation = 0;
    float _spotTemperatureMin = 0;
    float _spotTemperatureMax = 0;
    // Tells a measured 0.0 from the zeros the fields start with.
    bool _valid = false;
};
