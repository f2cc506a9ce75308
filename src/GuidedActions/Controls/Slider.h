/*
 * Declares the slider models and their QML adapters. A model owns the settings and the accepted
 * value and reports bad input through Result, while its adapter holds the number on display, which
 * can run ahead of the model until it is committed. The altitude classes extend both sides with
 * the frame, reusing the range and timing logic of their bases.
 */
#pragma once

#include "ChockedValues.h"
#include "Control.h"
#include "GuidedActions/Utils/Altitude.h"
#include "GuidedActions/Utils/GuidedActionsTypes.h"

#include <QDebug>
#include <QSharedPointer>

#include <optional>

namespace guided_actions {

// One number of a guided action, kept inside its range and on its step grid.
class Slider : public Control
{
    Q_OBJECT

public:
    using ValueType = float;

    // The defaults describe a valid range that contains only 0 and has no grid.
    struct Settings
    {
        ValueType stepSize = 0;
        ValueType minimum = 0;
        ValueType maximum = 0;

        // Fuzzy on all three numbers, so do not use it to detect tiny differences.
        bool operator==(const Settings& other) const;
        bool operator!=(const Settings& other) const { return !(*this == other); }
    };

    static bool settingsValid(const Settings& settings);

    // Leave the value empty to start in the middle of the range; a given value outside the range
    // is an error here, although setValue() would clamp it.
    static Result<QSharedPointer<Slider>> createShared(Settings&& settings, std::optional<ValueType> value,
                                                       QObject* parent = nullptr);

    Slider(const Settings& settings, std::optional<ValueType> value, QObject* parent = nullptr);

    Id id() const override { return Id::Slider; }

    const Settings& settings() const { return _settings; }
    ValueType minimum() const { return _settings.minimum; }
    ValueType maximum() const { return _settings.maximum; }
    ValueType stepSize() const { return _settings.stepSize; }
    ValueType value() const { return _value; }
    const QString& label() const { return _label; }

    void setLabel(const QString& label);
    Result<void> setValue(ValueType value);
    Result<void> setSettings(const Settings& settings);
    // Use this when a new value fits only the new range; calling setValue() first would clamp it
    // to the old one.
    Result<void> setSettingsAndValue(const Settings& settings, ValueType value);

signals:
    // ValueType is qualified with its class because moc stores parameter types as written, and
    // code outside the class has to name the same type.
    void valueChanged(Slider::ValueType newValue);
    void settingsChanged();
    void labelChanged();

private:
    ValueType _clampAndSnapValue(ValueType value) const;

    Settings _settings;
    // Has no default initialiser, so the constructor must assign it on every path.
    ValueType _value;
    QString _label;
};

QDebug operator<<(QDebug stream, const Slider::Settings& settings);

// The slider of the target altitude, with the frame the number is meant in.
class AltitudeSlider : public Slider
{
    Q_OBJECT

public:
    static Result<QSharedPointer<AltitudeSlider>> createShared(Settings&& settings, Altitude::Frame frame,
                                                               QObject* parent = nullptr);

    AltitudeSlider(const Settings& settings, Altitude::Frame frame, QObject* parent = nullptr);

    Id id() const override { return Id::AltitudeSlider; }

    Altitude::Frame altitudeFrame() const { return _frame; }
    // Changes only the meaning of the number: 120 stays 120 in the new frame, and the range stays
    // as well. Callers must supply a matching altitude and settings themselves.
    Result<void> setAltitudeFrame(Altitude::Frame frame);
    // The altitude must already be in the slider's frame; it is then clamped and snapped like any
    // other value.
    Result<void> setAltitude(const Altitude& altitude);

signals:
    void altitudeFrameChanged(guided_actions::Altitude::Frame newFrame);

private:
    Altitude::Frame _frame;
};

// QML face of a slider. The value shown follows the finger at once; the slider gets
// at most one value per minimum emission interval, and the last one always.
class SliderUiAdapter : public ControlUiAdapter
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)
    Q_PROPERTY(bool trackingEnabled READ trackingEnabled CONSTANT)
    Q_PROPERTY(float value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(float minimum READ minimum NOTIFY settingsChanged)
    Q_PROPERTY(float maximum READ maximum NOTIFY settingsChanged)
    Q_PROPERTY(float stepSize READ stepSize NOTIFY settingsChanged)

public:
    SliderUiAdapter(const QSharedPointer<Slider>& slider, bool trackingEnabled, Milliseconds minEmissionInterval,
                    QObject* parent = nullptr);

    // Only stored and reported by this class; the flag does not change how values are forwarded to
    // the slider.
    virtual bool trackingEnabled() const { return _trackingEnabled; }
    virtual Milliseconds minEmissionInterval() const { return _minEmissionInterval; }

    QString label() const;
    // The number on display, which may not have reached the slider yet.
    Slider::ValueType value() const;
    void setValue(Slider::ValueType value);
    // The bounds come straight from the slider without passing through the holder, so new settings
    // are visible at once.
    Slider::ValueType minimum() const;
    Slider::ValueType maximum() const;
    Slider::ValueType stepSize() const;

signals:
    void labelChanged();
    void valueChanged(Slider::ValueType newValue);
    void settingsChanged();

private:
    QSharedPointer<Slider> _slider;
    bool _trackingEnabled;
    Milliseconds _minEmissionInterval;
    // Must stay after _slider: members are destroyed in reverse order, so the holder goes before
    // the slider that its handler uses.
    ChockedVariant _hold;
};

class AltitudeSliderUiAdapter : public SliderUiAdapter
{
    Q_OBJECT
    Q_PROPERTY(QString altitudeFrame READ altitudeFrame NOTIFY altitudeFrameChanged)

public:
    AltitudeSliderUiAdapter(const QSharedPointer<AltitudeSlider>& slider, bool trackingEnabled,
                            Milliseconds minEmissionInterval, QObject* parent = nullptr);

    // A short text for display; it is "N.a." when there is no slider or the frame has no label.
    QString altitudeFrame() const;

signals:
    void altitudeFrameChanged(guided_actions::Altitude::Frame newFrame);

private:
    // Typed copy of the base's private pointer, needed to reach the frame.
    QSharedPointer<AltitudeSlider> _altitudeSlider;
};

} // namespace guided_actions
