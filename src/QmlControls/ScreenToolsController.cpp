/*
 * Answers QML's questions about the platform, the pointer and the fonts. The fake-mobile flag is
 * shared by all controllers and feeds both isMobile and hasTouch, so it has to be set before QML
 * reads those constant properties. The font families depend on the language setting, which is read
 * through the settings manager at each call.
 */
#include "ScreenToolsController.h"

#include "AppSettings.h"
#include "Fact.h"
#include "FactEnvironment.h"
#include "SettingsManager.h"

#include <QCursor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QSysInfo>
#include <QTouchDevice>

namespace {
// Lives outside the class instances, so it can be set before an engine creates a controller.
bool fakeMobileFlag = false;
}

ScreenToolsController::ScreenToolsController()
    : QQuickItem(nullptr)
{
}

QObject* ScreenToolsController::singletonProvider(QQmlEngine* /*engine*/, QJSEngine* /*scriptEngine*/)
{
    return new ScreenToolsController();
}

void ScreenToolsController::setFakeMobile(bool fakeMobile)
{
    fakeMobileFlag = fakeMobile;
}

bool ScreenToolsController::fakeMobile()
{
    return fakeMobileFlag;
}

bool ScreenToolsController::isMobile() const
{
    return fakeMobileFlag;
}

bool ScreenToolsController::isWindowsRuntime() const
{
    const QString product = QSysInfo::productType();
    if (product.contains(QStringLiteral("winrt"))) {
        return true;
    }
    // "winrt" does not contain "windows", hence the two separate tests.
    return product.contains(QStringLiteral("windows"));
}

bool ScreenToolsController::hasTouch() const
{
    return !QTouchDevice::devices().isEmpty() || fakeMobileFlag;
}

int ScreenToolsController::mouseX()
{
    // The position is in global screen coordinates, not relative to this item.
    return QCursor::pos().x();
}

int ScreenToolsController::mouseY()
{
    return QCursor::pos().y();
}

int ScreenToolsController::_language()
{
    SettingsManager* settingsManager = FactEnvironment::instance()->settingsManager();
    AppSettings* appSettings = settingsManager ? settingsManager->appSettings() : nullptr;
    Fact* language = appSettings ? appSettings->language() : nullptr;
    // Any missing link in the chain gives 0, which differs from koreanLanguage, so the opensans
    // families are used.
    return language ? language->rawValue().toInt() : 0;
}

QString ScreenToolsController::fixedFontFamily() const
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QString ScreenToolsController::normalFontFamily() const
{
    return _language() == koreanLanguage ? QStringLiteral("fonts/NanumGothic-Regular") : QStringLiteral("opensans");
}

QString ScreenToolsController::boldFontFamily() const
{
    return _language() == koreanLanguage ? QStringLiteral("NanumGothic-Bold") : QStringLiteral("opensans-demibold");
}

double ScreenToolsController::defaultFontDescent(int pointSize)
{
    return QFontMetrics(QFont(normalFontFamily(), pointSize)).descent();
}
