/*
 * Reads the computer's battery level from the Linux power-supply folder and publishes it through a
 * signal on a timer. The timer calls _read(), which stores the result of batteryLevel() and emits
 * chargeChanged(); charge() then serves the stored number without touching the disk. Failures
 * travel as negative numbers: a private marker for a file that cannot be opened, and -1 for no
 * usable level.
 */
#include "ControllerBattery.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

ControllerBattery::ControllerBattery()
    : QObject(nullptr)
{
}

ControllerBattery::~ControllerBattery() = default;

bool ControllerBattery::isCharging()
{
    // The Linux class does not override this, so it too reports false.
    return false;
}

ControllerBatteryLinux::ControllerBatteryLinux(const QString& powerSupplyFolder)
    : _folder(powerSupplyFolder)
{
    // Reading before the timer starts gives charge() a real value as soon as the object exists,
    // instead of the initial 100 for the first interval.
    _read();
    _timer.setInterval(kReadIntervalMsecs);
    connect(&_timer, &QTimer::timeout, this, &ControllerBatteryLinux::_read);
    _timer.start();
}

ControllerBatteryLinux::~ControllerBatteryLinux() = default;

double ControllerBatteryLinux::charge()
{
    // Caps readings above full, so 104 shows as 100, while -1 passes through and still means not
    // available.
    return qMin(_lastReading, 100);
}

void ControllerBatteryLinux::_read()
{
    _lastReading = batteryLevel();
    // Sent after each reading, even when the level is the same as before.
    emit chargeChanged();
}

namespace {

// Negative, to stay apart from the 0 that stands for a file without a number; the level
// calculation below depends on that difference.
constexpr qint64 kUnreadable = -321;

QString readText(const QString& path, bool* opened)
{
    QFile file(path);
    *opened = file.open(QIODevice::ReadOnly);
    // An empty file and a missing one both give empty text; only the flag tells them apart.
    return *opened ? QString::fromUtf8(file.readAll()) : QString();
}

// The whole file as a decimal integer: -321 when it cannot be opened, 0 when it does
// not hold a number.
qint64 readInteger(const QString& path)
{
    bool opened = false;
    const QString text = readText(path, &opened);
    if (!opened) {
        return kUnreadable;
    }
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

int ControllerBatteryLinux::batteryLevel()
{
    // A machine without a battery reports "not available"; it says so in the log once,
    // not every 30 s.
    auto notAvailable = [this](const QString& message) {
        if (!_missingBatteryLogged) {
            _missingBatteryLogged = true;
            qCritical().noquote() << message;
        }
        return -1;
    };

    const QFileInfo folderInfo(_folder);
    if (!folderInfo.isDir() || !folderInfo.isReadable()) {
        return notAvailable(QStringLiteral("Linux ACPI path inaccessible: %1").arg(_folder));
    }

    QString battery;
    // By name: the first battery found is the one shown, and with two (BAT0, BAT1) that must
    // not change with the order the kernel lists them in.
    const QStringList entries = QDir(_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& entry : entries) {
        // The kernel uses this prefix for batteries of attached input devices such as mice, which
        // say nothing about the computer's own charge.
        if (entry.startsWith(QLatin1String("hid-"))) {
            continue;
        }
        bool opened = false;
        const QString type = readText(_folder + QLatin1Char('/') + entry + QStringLiteral("/type"), &opened);
        if (opened && type.contains(QLatin1String("battery"), Qt::CaseInsensitive)) {
            battery = _folder + QLatin1Char('/') + entry;
            break;
        }
    }
    if (battery.isEmpty()) {
        return notAvailable(QStringLiteral("Unable to find any ACPI battery entry."));
    }

    const qint64 capacity = readInteger(battery + QStringLiteral("/capacity"));
    const qint64 chargeNow = readInteger(battery + QStringLiteral("/charge_now"));
    const qint64 chargeFull = readInteger(battery + QStringLiteral("/charge_full"));
    const qint64 energyNow = readInteger(battery + QStringLiteral("/energy_now"));
    const qint64 energyFull = readInteger(battery + QStringLiteral("/energy_full"));

    // The kernel's own percentage wins whenever its file opens, even if the text is no number and
    // so counts as 0. The charge pair and then the energy pair are tried only when it cannot be
    // opened.
    if (capacity != kUnreadable) {
        return static_cast<int>(capacity);
    }
    if (chargeNow != kUnreadable && chargeFull != kUnreadable) {
        // Multiplying before dividing keeps the integer result: 3000 of 4000 gives 300000 / 4000 =
        // 75, while 3000 / 4000 would already be 0. A full value of 0 is answered with 100 to
        // avoid dividing by zero.
        return chargeFull == 0 ? 100 : static_cast<int>(chargeNow * 100 / chargeFull);
    }
    if (energyNow != kUnreadable && energyFull != kUnreadable) {
        return energyFull == 0 ? 100 : static_cast<int>(energyNow * 100 / energyFull);
    }
    // A battery was found but no complete set of figures opened; unlike the cases above, this one
    // is not logged.
    return -1;
}
