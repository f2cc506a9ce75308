#pragma once

#include <QVariant>

#include "FactPanelController.h"

ORV_DECLARE_LOGGING_CATEGORY(ADSBOutComponentControllerLog)

// The ADS-B out callsign of the page: up to eight characters (A-Z, 0-9, blank) kept
// in ADSB_CALLSIGN_1 and ADSB_CALLSIGN_2, four characters each, the first character
// in the most significant byte.
class ADSBOutComponentController : public FactPanelController
{
    Q_OBJECT

public:
    ADSBOutComponentController();

    Q_INVOKABLE QString fromParamsToString(QVariant part1, QVariant part2);
    Q_INVOKABLE bool    fromStringtoParams(QString string);

    static bool convertToNumber(int& number, const char* text, int start, int end);
    static bool convertToString(char* out, int value);

private:
    Fact* fetchParameter(const QString& name);
    void  setParameter(const QString& name, const QVariant& value, bool cooked);

    QString _callsign;
    bool    _notConverted = true;
    bool    _written = false;
};
