// Camera definition files, as a camera's file server or web service hands them to the
// camera control: parsed, localised, turned into the camera's settings, and their option
// rules (exclusions, ranges, conditions, updates) run as the settings' values change.
// One vehicle over UDP loopback for the whole run; each input a fresh camera control.

#include "FuzzDriver.h"

#include "VehicleTestSupport.h"

#include "Fact.h"
#include "OrvCameraControl.h"
#include "ParameterExt.h"
#include "ParameterExtManager.h"

#include <QGuiApplication>
#include <QLocale>
#include <QTimer>

#include <cstring>

namespace {

// Feeds camera definition texts to a new camera control per input and reports whether each was
// taken up. main first connects a fake vehicle and keeps its heartbeats going, then describes the
// target and hands it to the driver. The target's function emits the input as the control's
// downloaded data, notes the outcome, lets exerciseSettings write values through the vehicle's
// extended parameters, and deletes the control. The vehicle, its parameter manager and the camera
// information are shared by every input, so they have to outlive the run.
QByteArray fixture()
{
    QFile file(QStringLiteral(SKYLOOM_SOURCE_DIR "/test/Camera/data/testcam.xml"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each value the setting can take, or a few plain numbers, one after the other: every
// change runs the definition's rules.
void exerciseSettings(OrvCameraControl* camera, Vehicle* vehicle)
{
    // The settings belong to the vehicle's parameter manager, so they are looked up there by the
    // names the camera lists. The two caps keep the work per input bounded: 30 settings of 10
    // options each still make only 24 * 6 = 144 writes.
    ParameterExtManager* parameters = vehicle->parameterExtManager();
    const QStringList names = camera->cameraSettings();
    for (int i = 0; i < names.size() && i < 24; ++i) {
        ParameterExt* parameter = parameters->getParamExt(MAV_COMP_ID_CAMERA, names.at(i));
        Fact* fact = parameter ? parameter->fact() : nullptr;
        // A listed name may have no parameter or fact behind it; it is skipped and the rest still
        // run.
        if (!fact) {
            continue;
        }
        QVariantList values = fact->enumValues();
        // A setting without options, such as CAM_EV in the small seed, gets 0, 1 and its upper
        // limit.
        if (values.isEmpty()) {
            values = { 0, 1, fact->rawMax() };
        }
        for (int v = 0; v < values.size() && v < 6; ++v) {
            // A setting is left at the last value tried, so later settings are walked under the
            // conditions the earlier ones left behind.
            fact->setRawValue(values.at(v));
        }
    }
    camera->activeSettings();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The definition's German texts replace its own: the localisation runs too.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    // The vehicle stays connected however long one input takes.
    VehicleFixture f(24 * 3600 * 1000u);
    FakeVehicle fake(1, 1);
    if (!f.connectVehicle(fake, QStringLiteral("udp"))) {
        qFatal("no UDP link");
    }
    // The timer fires only while an event loop turns: during waitForVehicle and in the
    // processEvents call after each input. The heartbeat sent by hand below spares the first 200
    // ms wait.
    QTimer heartbeats;
    QObject::connect(&heartbeats, &QTimer::timeout, &fake, [&fake]() { fake.sendMessage(fake.heartbeat(0, 0)); });
    fake.sendMessage(fake.heartbeat(0, 0));
    heartbeats.start(200);
    Vehicle* vehicle = f.waitForVehicle(1, 30000);
    if (!vehicle) {
        qFatal("the fake vehicle did not connect");
    }
    // Turns null if the vehicle is destroyed, which the raw pointer could not show. The target's
    // function checks it before touching the vehicle.
    QPointer<Vehicle> alive(vehicle);

    // One description serves every control made below. Zeroing it first leaves all fields not set
    // here at 0 and the two names terminated.
    mavlink_camera_information_t info;
    std::memset(&info, 0, sizeof(info));
    std::strcpy(reinterpret_cast<char*>(info.vendor_name), "Skyloom");
    std::strcpy(reinterpret_cast<char*>(info.model_name), "Fuzz");
    info.flags = CAMERA_CAP_FLAGS_CAPTURE_IMAGE | CAMERA_CAP_FLAGS_CAPTURE_VIDEO | CAMERA_CAP_FLAGS_HAS_MODES;

    const QByteArray seed = fixture();
    // A small definition that has each kind of rule at least once. CAM_MODE 0 excludes CAM_VIDRES;
    // CAM_MODE 1 narrows CAM_ISO to the single choice 100 while CAM_EV is above 0; a change of
    // CAM_MODE names CAM_ISO for update. The de_DE entry matches the default locale set above.
    QByteArray minimal =
        "<?xml version=\"1.0\"?><mavlinkcamera><definition version=\"3\"><model>M</model><vendor>V</vendor></definition>"
        "<parameters><parameter name=\"CAM_MODE\" type=\"uint32\" default=\"1\" control=\"0\"><description>Mode</description>"
        "<options><option name=\"Photo\" value=\"0\"><exclusions><exclude>CAM_VIDRES</exclude></exclusions></option>"
        "<option name=\"Video\" value=\"1\"><parameterranges><parameterrange parameter=\"CAM_ISO\" condition=\"CAM_EV&gt;0\">"
        "<roption name=\"100\" value=\"100\"/></parameterrange></parameterranges></option></options>"
        "<updates><update>CAM_ISO</update></updates></parameter>"
        "<parameter name=\"CAM_ISO\" type=\"uint32\" default=\"100\"><description>ISO</description>"
        "<options><option name=\"100\" value=\"100\"/><option name=\"200\" value=\"200\"/></options></parameter>"
        "<parameter name=\"CAM_EV\" type=\"float\" default=\"0\" min=\"-2\" max=\"2\" step=\"0.5\"><description>EV</description></parameter>"
        "<parameter name=\"CAM_VIDRES\" type=\"uint32\" default=\"0\"><description>Res</description>"
        "<options><option name=\"4K\" value=\"0\"/></options></parameter>"
        "</parameters><localization><locale name=\"de_DE\"><strings original=\"Mode\" translated=\"Modus\"/></locale>"
        "</localization></mavlinkcamera>\n";

    Fuzz::Target target;
    target.name = QStringLiteral("CameraDefinition");
    target.maxInputBytes = 128 * 1024;
    target.seeds = { seed, minimal };
    // Many tokens are cut off inside a quote or lack their partner, so insertions break the
    // structure as well as extend it. Some are bad by themselves: &#0; is no legal XML character,
    // and 4294967296 is one more than a uint32 holds.
    target.dictionary = {
        "<mavlinkcamera>", "</mavlinkcamera>", "<definition version=\"1\">", "</definition>", "<model>", "</model>",
        "<vendor>", "</vendor>", "<parameters>", "</parameters>", "<parameter name=\"", "</parameter>", "type=\"uint32\"",
        "type=\"int8\"", "type=\"float\"", "type=\"double\"", "type=\"string\"", "type=\"bool\"", "type=\"custom\"",
        "control=\"0\"", "readonly=\"1\"", "writeonly=\"1\"", "default=\"", "min=\"", "max=\"", "step=\"", "<description>",
        "</description>", "<options>", "</options>", "<option name=\"", "value=\"", "</option>", "<exclusions>",
        "</exclusions>", "<exclude>", "</exclude>", "<parameterranges>", "<parameterrange parameter=\"", "condition=\"",
        "</parameterrange>", "<roption name=\"", "<updates>", "<update>", "</update>", "<localization>", "<locale name=\"de_DE\">",
        "<locale name=\"de\">", "</locale>", "<strings original=\"", "translated=\"", "\"/>", "CAM_MODE", "CAM_EV", "CAM_ISO",
        "CAM_EXPMODE", "CAM_SHUTTERSPD", "CAM_WBMODE", "CAM_METERING", "CAM_SPOTPOINT", "CAM_STREAM", "CAM_LASER",
        "&gt;", "&lt;", "=", "!=", "&amp;&amp;", "||", "<![CDATA[", "]]>", "&#0;", "<priority>", "4294967296", "-1",
    };
    target.run = [&](const QByteArray& input) {
        if (!alive) {
            qFatal("the vehicle went away during the run");
        }
        auto* camera = new OrvCameraControl(&info, vehicle, MAV_COMP_ID_CAMERA);
        // What the download hands over.
        emit camera->dataReady(input);
        // Read before the settings are exercised, so the verdict is about the definition alone. It
        // counts on the signal's receiver having run inside the emit.
        const bool accepted = !camera->isBasic();
        exerciseSettings(camera, vehicle);
        camera->prepareDelete();
        delete camera;
        // The vehicle's link and heartbeats go on between inputs.
        QCoreApplication::processEvents();
        return accepted;
    };
    return Fuzz::run(target);
}
