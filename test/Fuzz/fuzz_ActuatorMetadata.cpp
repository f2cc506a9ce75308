// The actuator metadata of component information on fuzzed files, read and built into
// the actuator configuration's model as the vehicle does once its parameters are in
// (here a vehicle without parameters: every parameter the metadata names is missing).

#include "FuzzDriver.h"

#include "Actuators.h"

#include <QGuiApplication>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("actuators.json"));
    QFile fixture(QStringLiteral(SKYLOOM_SOURCE_DIR "/test/Vehicle/Actuators/data/quad_x.json"));
    fixture.open(QIODevice::ReadOnly);

    Fuzz::Target target;
    target.name = QStringLiteral("ActuatorMetadata");
    target.seeds = { fixture.readAll() };
    target.dictionary = {
        "\"show-ui-if\":", "\"outputs_v1\":", "\"label\":", "\"parameters\":", "\"name\":", "\"function\":", "\"enable\"",
        "\"primary\"", "\"function\"", "\"disarmed\"", "\"min\"", "\"max\"", "\"failsafe\"", "\"reverse\"", "\"subgroups\":",
        "\"supported-actions\":", "\"actuator-types\":", "\"per-channel-parameters\":", "\"channels\":", "\"mixer\":",
        "\"config\":", "\"option\":", "\"type\":", "\"actuators\":", "\"count\":", "\"per-item-parameters\":",
        "\"geometry-type\":", "\"multirotor\"", "\"rotor-count\"", "\"functions\":", "\"functions-v1\":", "\"types\":",
        "\"motor\"", "\"servo\"", "\"values\":", "\"index-offset\":", "\"instances\":", "\"item-label-prefix\":",
        "${i}", "==", "!=", "&&", "||", ">", "<", "SYS_CTRL_ALLOC", "CA_AIRFRAME", "{", "}", "[", "]", ",", "null", "-1",
        "1e308", "2147483648",
    };
    target.run = [&path](const QByteArray& input) {
        if (Fuzz::jsonNesting(input) > Fuzz::kMaxJsonNesting || !Fuzz::writeFile(path, input)) {
            return false;
        }
        Actuators actuators(nullptr, nullptr);
        actuators.load(path);
        actuators.init();
        actuators.showUi();
        actuators.isMultirotor();
        return actuators.isParsed();
    };
    return Fuzz::run(target);
}
