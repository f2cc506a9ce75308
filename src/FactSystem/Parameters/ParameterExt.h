#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <optional>

#include "Fact.h"
#include "FactMetaData.h"
#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(ParameterExtLog)
ORV_DECLARE_LOGGING_CATEGORY(ParameterExtVerboseLog)

Q_DECLARE_METATYPE(PARAM_ACK)

class MAVLinkProtocol;
class ParameterExtManager;
class ParameterVehicle;

// One extended parameter as its users see it.
class IParameterExt : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool paramSetInProgress READ paramSetInProgress NOTIFY paramSetInProgressChanged)

public:
    explicit IParameterExt(QObject* parent = nullptr) : QObject(parent) {}

    virtual QString                 name() const = 0;
    virtual QString                 shortDescription() const = 0;
    virtual QVariant                value() const = 0;
    virtual bool                    setValue(const QVariant& value) = 0;
    virtual std::optional<QString>  enumStringValue() const = 0;
    virtual bool                    setEnumStringValue(const QString& value) = 0;

    bool paramSetInProgress() const { return _paramSetInProgress; }

signals:
    void valueChanged(QVariant value);
    void paramSetInProgressChanged(bool changed);

protected:
    void _setParamSetInProgress(bool inProgress);

private:
    bool _paramSetInProgress = false;
};

// One named parameter of one component, read with PARAM_EXT_REQUEST_READ and written
// with PARAM_EXT_SET, each with retries; values and acknowledgements are routed to it by
// the ParameterExtManager.
class ParameterExt : public IParameterExt
{
    Q_OBJECT
    Q_PROPERTY(Fact* fact READ fact CONSTANT)

public:
    ParameterExt(QObject* parent, FactMetaData* metaData, ParameterVehicle* vehicle, uint8_t compID);
    ~ParameterExt() override;

    Fact* fact() const { return _fact; }
    uint8_t componentId() const { return _compID; }
    bool done() const { return _done; }

    QString                 name() const override;
    QString                 shortDescription() const override;
    QVariant                value() const override;
    bool                    setValue(const QVariant& value) override;
    std::optional<QString>  enumStringValue() const override;
    bool                    setEnumStringValue(const QString& value) override;

    void paramRequest(bool reset);
    void startParamRequest();
    void handleParamExtValue(const mavlink_param_ext_value_t& value);
    void handleParamAck(const mavlink_param_ext_ack_t& ack);

    // The 128-byte value field for a raw value of a type, and the value a field carries.
    static QByteArray encodeValue(FactMetaData::ValueType_t type, const QVariant& rawValue);
    static QVariant _valueFromMessage(const char* value, uint8_t paramType);
    static MAV_PARAM_EXT_TYPE extTypeFor(FactMetaData::ValueType_t type, bool* supported = nullptr);
    // Whether a parameter's value is a secret (PIN, PUK, password, key) kept out of logs.
    static bool isSecretName(const QString& name);

    void setTimeScaleForTesting(int divisor);

signals:
    void paramExtDone(uint8_t compID);
    void paramExtError(Fact* fact, PARAM_ACK error);

private slots:
    void _paramWriteTimeout();
    void _paramRequestTimeout();
    void _factValueChanged(QVariant value);
    void _containerRawValueChanged(QVariant value);

private:
    void    _sendParameter();
    void    _refuse(PARAM_ACK result, const QVariant& reported);
    void    _paramResultTimeout();
    void    _giveUpWrite();
    bool    _sendNewerValue();
    QString _logValue(const QVariant& value) const;

    Fact*               _fact = nullptr;
    ParameterVehicle*   _vehicle;
    int                 _writeTries = 0;
    int                 _requestTries = 0;
    QTimer              _writeTimer;
    QTimer              _requestTimer;
    QTimer              _resultTimer;       // a write in progress at the component
    bool                _done = false;
    MAV_PARAM_EXT_TYPE  _extType = MAV_PARAM_EXT_TYPE_INT32;
    MAVLinkProtocol*    _mavlink = nullptr;
    bool                _refresh = false;
    // A value set while a write was unanswered, sent when that write ends.
    bool                _newerValuePending = false;
    uint8_t             _compID;
    // The value the component last reported (or the default before any report).
    QVariant            _confirmedValue;
};

// Base of the classes that own the extended parameters of one component.
class ParameterExtContainer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ParameterExtManager* parameterExtManager READ parameterExtManager CONSTANT)

public:
    ParameterExtContainer(QObject* parent, ParameterVehicle* vehicle, ParameterExtManager* manager, uint8_t compID);

    ParameterExtManager* parameterExtManager() const { return _manager; }
    virtual void prepareDelete();

protected slots:
    virtual void _parametersDone(uint8_t compID) = 0;

protected:
    ParameterVehicle*       _vehicle;
    MAVLinkProtocol*        _mavlink;
    ParameterExtManager*    _manager;
    uint8_t                 _compID;
};
