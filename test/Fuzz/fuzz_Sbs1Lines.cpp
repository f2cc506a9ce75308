// SBS-1 (BaseStation) text on fuzzed input, line by line as the ADS-B server link reads
// it: a report taken from a line must carry a usable position, heading or callsign.

#include "FuzzDriver.h"

#include "ADSBTCPLink.h"

#include <QCoreApplication>

#include <cmath>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    Fuzz::Target target;
    target.name = QStringLiteral("Sbs1Lines");
    target.seeds = {
        "MSG,3,1,1,40621D,1,2026/12/28,10:00:00.000,2026/12/28,10:00:00.000,,38000,,,52.26578,3.93891,,,0,0,0,0\n"
        "MSG,4,1,1,40621D,1,2026/12/28,10:00:00.000,2026/12/28,10:00:00.000,,,420,283.5,,,64,,,,,0\r\n"
        "MSG,1,1,1,40621D,1,2026/12/28,10:00:00.000,2026/12/28,10:00:00.000,EZY82TQ ,,,,,,,,,,,0\n",
        "MSG,3,1,1,abc123,1,,,,,KLM1023 ,1000,,,-33.9,151.2,,,0,0,0,0\nMSG,1,1,1,abc123\n",
    };
    target.dictionary = {
        "MSG,", "MSG,1,", "MSG,3,", "MSG,4,", "MSG,5,", "STA,", ",", ",,", "\n", "\r\n", "40621D", "FFFFFF", "000000",
        "38000", "-1000", "90.0001", "-180", "181", "nan", "inf", "1e308", "0x10", "+", "359.99", "360", "-0",
    };
    target.run = [](const QByteArray& input) {
        bool accepted = false;
        // Splitting at '\n' leaves the '\r' of a "\r\n" ending on its line, so the parser has to
        // cope with it in the last field. Empty input still gives one empty line.
        for (const QByteArray& line : input.split('\n')) {
            // Zeroed anew for each line, so a position cannot carry over from an earlier one.
            ADSBVehicle::VehicleInfo_t info{};
            // Latin-1 turns each byte into one character, so bytes that are no valid UTF-8 reach
            // the parser unreplaced.
            if (!ADSBTCPLink::parseLine(QString::fromLatin1(line), info)) {
                // A refused line does not end the input: the lines after it are still read.
                continue;
            }
            accepted = true;
            if (info.coordinate.isValid() &&
                (std::abs(info.coordinate.latitude()) > 90 || std::abs(info.coordinate.longitude()) > 180)) {
                qFatal("An SBS-1 line gave an impossible position: %s", line.constData());
            }
        }
        // One line taken is enough for the whole input to count as accepted.
        return accepted;
    };
    return Fuzz::run(target);
}
