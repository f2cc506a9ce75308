/*
 * Chooses between a service's own address and the one from the environment. Every function goes
 * through overrideBase(), which reads the variable anew at each call and returns an empty string
 * when there is no usable override.
 */
#include "MapServiceHosts.h"

#include <QtCore/QUrl>

namespace {

QString overrideBase()
{
    const QString value = qEnvironmentVariable("SKYLOOM_MAP_SERVICES_URL").trimmed();
    if (value.isEmpty()) {
        return QString();
    }
    const QUrl url(value);
    if (!url.isValid() || url.host().isEmpty()) {
        return QString();
    }
    QString base = url.scheme() + QStringLiteral("://") + url.host();
    // QUrl::port() gives -1 when the URL names no port, and the base then carries none either.
    if (url.port() > 0) {
        base += QLatin1Char(':') + QString::number(url.port());
    }
    return base;
}

} // namespace

namespace MapServiceHosts {

QString base(const QString& ownBase)
{
    const QString replacement = overrideBase();
    return replacement.isEmpty() ? ownBase : replacement;
}

bool overridden()
{
    return !overrideBase().isEmpty();
}

QString internetTestHost()
{
    const QString replacement = overrideBase();
    return replacement.isEmpty() ? QStringLiteral("www.debian.org") : QUrl(replacement).host();
}

int internetTestPort()
{
    const QString replacement = overrideBase();
    const int port = replacement.isEmpty() ? -1 : QUrl(replacement).port();
    return port > 0 ? port : 80;
}

} // namespace MapServiceHosts
