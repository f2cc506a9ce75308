/*
 * Stores the page data for QML and passes the parent to QObject, which then owns the object.
 */
#include "QmlComponentInfo.h"

QmlComponentInfo::QmlComponentInfo(const QString& title, const QUrl& url, const QUrl& icon, QObject* parent)
    : QObject(parent)
    , _title(title)
    , _url(url)
    , _icon(icon)
{
}

CustomInstrumentWidget::CustomInstrumentWidget(QObject* parent)
    : QObject(parent)
{
}
