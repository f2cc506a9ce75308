import QtQuick 2.15

import Orvane 1.0
import Orvane.ShapeFileHelper 1.0

// Picks a KML or SHP file holding a polygon, starting in the mission folder. The
// map-shape editor that opens it loads the chosen file into its polygon.
OrvFileDialog {
    readonly property var _app: Orvane.settingsManager ? Orvane.settingsManager.appSettings : null

    folder: _app ? _app.missionSavePath : ""
    title: qsTr("Select Polygon File")
    selectExisting: true
    nameFilters: ShapeFileHelper.fileDialogKMLOrSHPFilters
    fileExtension: _app ? _app.kmlFileExtension : ""
    fileExtension2: _app ? _app.shpFileExtension : ""
}
