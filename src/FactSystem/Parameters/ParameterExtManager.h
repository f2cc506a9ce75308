#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include "FactMetaData.h"
#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(ParameterExtManagerLog)
ORV_DECLARE_LOGGING_CATEGORY(ParameterExtManagerVerboseLog)

class Fact;
class MAVLinkProtocol;
class ParameterExt;
class ParameterVehicle;

// The per-vehicle client of the extended-parameter protocol: the parameters of each
// component by name, routing of PARAM_EXT_VALUE and PARAM_EXT_ACK to them, parameters a
// component reports that nobody declared, list requests and parameter transactions.
class ParameterExtManager : public QObject
{
    Q_OBJECT

public:
    // The vehicle must outlive the manager.
    ParameterExtManager(ParameterVehicle* vehicle, QObject* parent = nullptr);

    // Parameters a component may add on its own beyond those declared for it.
    static constexpr int kMaxUndeclaredPerComponent = 1024;

    ParameterExt*   createParamExt(QObject* parent, uint8_t compID, FactMetaData* metaData);
    void            requestAllParametersExt(uint8_t compID);
    QStringList     getParameterNames(uint8_t compID) const;
    ParameterExt*   getParamExt(uint8_t compID, const QString& name) const;
    Fact*           getFact(uint8_t compID, const QString& name) const;
    bool            isParamExtSetInProgress(uint8_t compID, const QString& name) const;
    void            removeCompID(uint8_t compID);
    bool            hasCompID(uint8_t compID) const { return _paramExt.contains(compID); }
    void            addCompID(uint8_t compID) { _paramExt[compID]; }
    void            sendParameterTransaction(int compID, int action, unsigned short transactionId);

    void            setTimeScaleForTesting(int divisor) { _timeDivisor = qMax(1, divisor); }

    static QString  _getParamName(const char* paramId);
    static FactMetaData::ValueType_t _getParamType(int type);

signals:
    void parametersReady(uint8_t compID);

public slots:
    // The vehicle hands over every message it accepted.
    void _mavlinkMessageReceived(const mavlink_message_t& message);

private slots:
    void _paramDone(uint8_t compID);

private:
    void _handleParamExtValue(const mavlink_message_t& message);
    void _handleParamAck(const mavlink_message_t& message);

    QMap<uint8_t, QMap<QString, ParameterExt*>> _paramExt;
    QMap<uint8_t, int>  _undeclaredCount;
    ParameterVehicle*   _vehicle;
    MAVLinkProtocol*    _mavlink;
    int                 _timeDivisor = 1;
};
