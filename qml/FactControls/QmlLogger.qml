pragma Singleton

import QtQml 2.15

// The log of what the operator chose on the option controls, in the "WarrantyLog"
// category of the program's own log (the same name as the program's category), shown
// from warnings up unless the filter rules say otherwise.
QtObject {
    readonly property LoggingCategory category: LoggingCategory {
        name: "WarrantyLog"
        defaultLogLevel: LoggingCategory.Warning
    }
}
