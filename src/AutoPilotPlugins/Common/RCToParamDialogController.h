#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(RCToParamDialogControllerLog)

class Fact;
class FactMetaData;
class Vehicle;

// Behind the "RC To Param" dialog: binds a parameter to one of the vehicle's RC tuning
// channels. It holds the binding's scale, centre and limits as facts prefilled from
// the parameter, says when a fresh value of the parameter has come from the vehicle,
// and sends the binding (PARAM_MAP_RC) once the typed values pass the facts' checks.
class RCToParamDialogController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Fact*    tuningFact  READ tuningFact WRITE setTuningFact NOTIFY tuningFactChanged)
    Q_PROPERTY(bool     ready       READ ready      WRITE setReady      NOTIFY readyChanged)
    Q_PROPERTY(Fact*    scale       READ scale      CONSTANT)
    Q_PROPERTY(Fact*    center      READ center     CONSTANT)
    Q_PROPERTY(Fact*    min         READ min        CONSTANT)
    Q_PROPERTY(Fact*    max         READ max        CONSTANT)

public:
    explicit RCToParamDialogController(QObject* parent = nullptr);
    ~RCToParamDialogController() override;

    Fact*   tuningFact() const  { return _tuningFact; }
    bool    ready() const       { return _ready; }
    Fact*   scale() const       { return _scaleFact; }
    Fact*   center() const      { return _centerFact; }
    Fact*   min() const         { return _minFact; }
    Fact*   max() const         { return _maxFact; }

    void    setTuningFact(Fact* fact);
    void    setReady(bool ready);

    // Checks the typed values against the facts and sends the binding to the vehicle
    // whose parameter is bound (tuning index 0 to 2 for the tuning ids 1 to 3). Returns
    // the reason a value was refused, or an empty text when the binding was sent.
    Q_INVOKABLE QString sendParamMapRC(const QString& scale, const QString& center, int tuningIndex,
                                       const QString& min, const QString& max);

    static constexpr const char* kScaleFactName     = "Scale";
    static constexpr const char* kCenterFactName    = "CenterValue";
    static constexpr const char* kMinFactName       = "MinValue";
    static constexpr const char* kMaxFactName       = "MaxValue";

signals:
    void tuningFactChanged(Fact* fact);
    void readyChanged(bool ready);

private slots:
    void _parameterUpdated();

private:
    // The typed text as a number the fact accepts, or the reason it is not.
    QString _checked(Fact* fact, const QString& label, const QString& text, double* value) const;

    static QMap<QString, FactMetaData*> _metaDataMap;

    QPointer<Fact>      _tuningFact;
    // The vehicle that was active when the parameter was set: the binding goes to it.
    QPointer<Vehicle>   _vehicle;
    bool                _ready = false;
    Fact*               _scaleFact = nullptr;
    Fact*               _centerFact = nullptr;
    Fact*               _minFact = nullptr;
    Fact*               _maxFact = nullptr;
};
