#pragma once

#include <QStringList>

#include "FactPanelController.h"

ORV_DECLARE_LOGGING_CATEGORY(SyslinkComponentControllerLog)

// The Syslink radio's channel, address (hexadecimal text of SLNK_RADIO_ADDR1 and
// SLNK_RADIO_ADDR2) and data rate for the Syslink page.
class SyslinkComponentController : public FactPanelController
{
    Q_OBJECT
    Q_PROPERTY(int         radioChannel READ radioChannel WRITE setRadioChannel NOTIFY radioChannelChanged)
    Q_PROPERTY(QString     radioAddress READ radioAddress WRITE setRadioAddress NOTIFY radioAddressChanged)
    Q_PROPERTY(int         radioRate    READ radioRate    WRITE setRadioRate    NOTIFY radioRateChanged)
    Q_PROPERTY(QStringList radioRates   READ radioRates   CONSTANT)

public:
    SyslinkComponentController();

    int         radioChannel() const;
    QString     radioAddress() const;
    int         radioRate() const;
    QStringList radioRates() const { return _rates; }

    void setRadioChannel(int channel);
    void setRadioAddress(const QString& address);
    void setRadioRate(int rate);

    Q_INVOKABLE void resetDefaults();

signals:
    void radioChannelChanged();
    void radioAddressChanged();
    void radioRateChanged();

private slots:
    void _channelChanged(QVariant value);
    void _addressChanged(QVariant value);
    void _rateChanged(QVariant value);

private:
    // The parameter; null (nothing read or written) when the vehicle lacks it.
    Fact* _param(const char* name) const;

    QStringList _rates;
};
