import QtQuick 2.15
import QtQuick.Layouts 1.15

// The tool bar's status indicators, left to right: link, flight mode, armed
// state, messages, battery, GPS, RTK corrections while there are any, and control
// handover while a control service is heard. Without a vehicle the vehicle
// indicators show "--".
RowLayout {
    objectName: "toolBarIndicators"
    spacing: 12

    LinkIndicator { }
    ModeIndicator { }
    ArmedIndicator { }
    MessageIndicator { }
    BatteryIndicator { }
    GPSIndicator { }
    GPSRTKIndicator { }
    ControlIndicator { }
    PairIndicator { }
}
