#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

/// Describes one page of a page list: its title, QML file and icon.
class QmlComponentInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QUrl    url   READ url   CONSTANT)
    Q_PROPERTY(QUrl    icon  READ icon  CONSTANT)
public:
    QmlComponentInfo(const QString& title, const QUrl& url, const QUrl& icon = QUrl(), QObject* parent = nullptr);

    virtual QString title() const { return _title; }
    virtual QUrl url() const { return _url; }
    virtual QUrl icon() const { return _icon; }

protected:
    QString _title;
    QUrl    _url;
    QUrl    _icon;
};

Q_DECLARE_METATYPE(QmlComponentInfo*)

/// Describes the instrument widget of the fly view: its QML file and its place.
class CustomInstrumentWidget : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl source READ source CONSTANT)
    Q_PROPERTY(Pos widgetPosition READ widgetPosition NOTIFY widgetPositionChanged)
public:
    enum Pos {
        POS_TOP_RIGHT = 0,
        POS_CENTER_RIGHT,
        POS_BOTTOM_RIGHT,
        POS_TOP_LEFT,
        POS_CENTER_LEFT,
        POS_BOTTOM_LEFT,
    };
    Q_ENUM(Pos)

    explicit CustomInstrumentWidget(QObject* parent = nullptr);

    virtual QUrl source() { return QUrl(); }
    virtual Pos widgetPosition() { return POS_TOP_RIGHT; }

signals:
    void widgetPositionChanged();
};

Q_DECLARE_METATYPE(CustomInstrumentWidget*)
