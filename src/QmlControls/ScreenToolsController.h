#pragma once

#include <QQuickItem>

class QJSEngine;
class QQmlEngine;
#include <QString>

// Platform facts, font families and the pointer position for the QML screen
// tools. Every property is constant: QML reads each once at start-up.
class ScreenToolsController : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool isAndroid READ isAndroid CONSTANT)
    Q_PROPERTY(bool isiOS READ isiOS CONSTANT)
    Q_PROPERTY(bool isMobile READ isMobile CONSTANT)
    Q_PROPERTY(bool isDebug READ isDebug CONSTANT)
    Q_PROPERTY(bool isMacOS READ isMacOS CONSTANT)
    Q_PROPERTY(bool isLinux READ isLinux CONSTANT)
    Q_PROPERTY(bool isWindows READ isWindows CONSTANT)
    Q_PROPERTY(bool isWindowsRuntime READ isWindowsRuntime CONSTANT)
    Q_PROPERTY(bool isSerialAvailable READ isSerialAvailable CONSTANT)
    Q_PROPERTY(bool hasTouch READ hasTouch CONSTANT)
    Q_PROPERTY(QString iOSDevice READ iOSDevice CONSTANT)
    Q_PROPERTY(QString fixedFontFamily READ fixedFontFamily CONSTANT)
    Q_PROPERTY(QString normalFontFamily READ normalFontFamily CONSTANT)
    Q_PROPERTY(QString boldFontFamily READ boldFontFamily CONSTANT)

public:
    ScreenToolsController();

    Q_INVOKABLE int mouseX();
    Q_INVOKABLE int mouseY();
    Q_INVOKABLE double defaultFontDescent(int pointSize);

    bool isAndroid() const { return false; }
    bool isiOS() const { return false; }
    bool isMobile() const;
    bool isDebug() const { return false; }
    bool isMacOS() const { return false; }
    bool isLinux() const { return true; }
    bool isWindows() const { return false; }
    bool isWindowsRuntime() const;
    bool isSerialAvailable() const { return true; }
    bool hasTouch() const;
    QString iOSDevice() const { return QString(); }
    QString fixedFontFamily() const;
    QString normalFontFamily() const;
    QString boldFontFamily() const;

    // The application's fake-mobile flag ("--fake-mobile"); the application
    // object sets it once at construction.
    static void setFakeMobile(bool fakeMobile);
    static bool fakeMobile();

    // Singleton provider of the module "Orvane.ScreenToolsController": a new
    // controller without parent for each engine, which takes ownership of it.
    static QObject* singletonProvider(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Value of the App settings' language setting meaning Korean.
    static constexpr int koreanLanguage = 6;

private:
    static int _language();
};
