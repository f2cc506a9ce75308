/*
 * Connects the radio page's properties to the four SLNK_RADIO parameters. No value is cached:
 * getters read the parameter's Fact each time and setters write to it. The constructor links the
 * Facts' valueChanged signals to the private slots, which emit the property notifications, so a
 * change made on the page and one arriving from elsewhere reach the page by the same path.
 */
#include "SyslinkComponentController.h"

#include "Fact.h"
#include "ParameterManager.h"

ORV_LOGGING_CATEGORY(SyslinkComponentControllerLog, "SyslinkComponentControllerLog")

SyslinkComponentController::SyslinkComponentController()
    : _rates({ QStringLiteral("750Kb/s"), QStringLiteral("1Mb/s"), QStringLiteral("2Mb/s") })
{
    for (const char* name : { "SLNK_RADIO_CHAN", "SLNK_RADIO_RATE", "SLNK_RADIO_ADDR1", "SLNK_RADIO_ADDR2" }) {
        if (!parameterExists(-1, QString::fromLatin1(name))) {
            _reportMissingParameter(-1, QString::fromLatin1(name));
        }
    }
    // Connected only if the parameter exists at construction; the property of a missing one still
    // reads as 0 or as empty text.
    if (Fact* fact = _param("SLNK_RADIO_CHAN")) {
        connect(fact, &Fact::valueChanged, this, &SyslinkComponentController::_channelChanged);
    }
    if (Fact* fact = _param("SLNK_RADIO_RATE")) {
        connect(fact, &Fact::valueChanged, this, &SyslinkComponentController::_rateChanged);
    }
    // Both halves feed the same slot, because a change in either one changes the single address
    // shown.
    for (const char* name : { "SLNK_RADIO_ADDR1", "SLNK_RADIO_ADDR2" }) {
        if (Fact* fact = _param(name)) {
            connect(fact, &Fact::valueChanged, this, &SyslinkComponentController::_addressChanged);
        }
    }
}

Fact* SyslinkComponentController::_param(const char* name) const
{
    ParameterManager* parameters = parameterManagerOf(_vehicle);
    const QString key = QString::fromLatin1(name);
    return parameters && parameters->parameterExists(-1, key) ? parameters->getParameter(-1, key) : nullptr;
}

int SyslinkComponentController::radioChannel() const
{
    Fact* fact = _param("SLNK_RADIO_CHAN");
    return fact ? static_cast<int>(fact->rawValue().toUInt()) : 0;
}

void SyslinkComponentController::setRadioChannel(int channel)
{
    if (Fact* fact = _param("SLNK_RADIO_CHAN")) {
        fact->setRawValue(channel);
    }
}

QString SyslinkComponentController::radioAddress() const
{
    Fact* upper = _param("SLNK_RADIO_ADDR1");
    Fact* lower = _param("SLNK_RADIO_ADDR2");
    if (!upper || !lower) {
        return QString();
    }
    // The upper word is widened before the shift, since shifting a 32-bit value by 32 is
    // undefined. For example, 0xE7 and 0xE7E7E7E7 combine to 0xE7E7E7E7E7, shown as "e7e7e7e7e7"
    // without prefix or leading zeros.
    const quint64 address = (static_cast<quint64>(upper->rawValue().toUInt()) << 32) | static_cast<quint64>(lower->rawValue().toUInt());
    return QString::number(address, 16);
}

void SyslinkComponentController::setRadioAddress(const QString& address)
{
    bool ok = false;
    quint64 value = address.toULongLong(&ok, 16);
    // Text that is empty, not hexadecimal or wider than 64 bits is written as address 0.
    if (!ok) {
        value = 0;
    }
    Fact* upper = _param("SLNK_RADIO_ADDR1");
    Fact* lower = _param("SLNK_RADIO_ADDR2");
    // The halves are separate parameters written in turn, so a read between the two writes sees
    // the new upper half with the old lower one.
    if (upper) {
        upper->setRawValue(static_cast<quint32>(value >> 32));
    }
    if (lower) {
        lower->setRawValue(static_cast<quint32>(value & 0xFFFFFFFFu));
    }
}

int SyslinkComponentController::radioRate() const
{
    Fact* fact = _param("SLNK_RADIO_RATE");
    return fact ? fact->rawValue().toInt() : 0;
}

void SyslinkComponentController::setRadioRate(int rate)
{
    Fact* fact = _param("SLNK_RADIO_RATE");
    // The bounds match the three entries of _rates, whose index is the value stored. An unchanged
    // rate is not written again.
    if (fact && rate >= 0 && rate <= 2 && rate != radioRate()) {
        fact->setRawValue(rate);
    }
}

void SyslinkComponentController::resetDefaults()
{
    for (const char* name : { "SLNK_RADIO_CHAN", "SLNK_RADIO_RATE", "SLNK_RADIO_ADDR1", "SLNK_RADIO_ADDR2" }) {
        Fact* fact = _param(name);
        // A parameter whose metadata offers no default keeps its current value.
        if (fact && fact->metaData() && fact->metaData()->defaultValueAvailable()) {
            fact->setRawValue(fact->metaData()->rawDefaultValue());
        }
    }
}

void SyslinkComponentController::_channelChanged(QVariant)
{
    emit radioChannelChanged();
}

void SyslinkComponentController::_addressChanged(QVariant)
{
    emit radioAddressChanged();
}

void SyslinkComponentController::_rateChanged(QVariant)
{
    emit radioRateChanged();
}
