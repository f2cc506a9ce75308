#pragma once

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

// A preflight checklist of the operator's own, loaded from a JSON file: a main title,
// a title and a list of items with a title and a description each. An imported file is
// kept in the parameter folder and loaded again at the next start.
class CustomPreflightCheckList : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString            mainTitle          READ mainTitle          NOTIFY mainTitleChanged FINAL)
    Q_PROPERTY(QList<QVariantMap> preflightCheckList READ preflightCheckList NOTIFY preflightCheckListChanged FINAL)
    Q_PROPERTY(QString            title              READ title              NOTIFY titleChanged FINAL)

public:
    static constexpr const char* kLocalFileName = "customPreflightCheckList.preflightCheckList";

    explicit CustomPreflightCheckList(QObject* parent);

    Q_INVOKABLE void importPreflightCheckList(QUrl url, bool copyFile = true);
    Q_INVOKABLE void deletePreflightCheckList();

    QString            mainTitle() const            { return _mainTitle; }
    QList<QVariantMap> preflightCheckList() const   { return _checklist; }
    QString            title() const                { return _title; }
    QString            localFile() const            { return _localFile; }

    void loadFromLocal();
    void setMainTitle(const QString& mainTitle);
    void setTitle(const QString& title);
    void setPreflightCheckList(const QJsonArray& items);
    void setPreflightCheckList(const QList<QVariantMap>& items);
    static QList<QVariantMap> fromJson(const QJsonArray& items);

signals:
    void mainTitleChanged();
    void deletedPreflightCheckList();
    void preflightCheckListChanged();
    void titleChanged();

private:
    void _importError(const QString& message);

    QList<QVariantMap>  _checklist;
    QString             _mainTitle;
    QString             _title;
    QString             _localFile;
};
