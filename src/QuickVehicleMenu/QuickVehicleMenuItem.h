#pragma once

#include <QObject>
#include <QString>

// One row of the quick vehicle menu: title, icon, page, one-line status text, status
// badge, whether the filtered views show it and whether it can be opened. Every
// setter changes only a different value and then announces the row.
class QuickVehicleMenuItem : public QObject
{
    Q_OBJECT

public:
    enum PageStatus : qint32 { Success = 0, Processing = 1, Failure = 2, Warning = 3, None = 4 };
    Q_ENUM(PageStatus)

    QuickVehicleMenuItem(QObject* parent, const QString& title, const QString& iconPath, const QString& contentPath,
                         bool clickable, const QString& description, PageStatus status, bool visible);
    QuickVehicleMenuItem(const QuickVehicleMenuItem& other);
    QuickVehicleMenuItem& operator=(const QuickVehicleMenuItem& other);

    static void registerMetaType();

    /// The row's untranslated title, by which the menu finds it whatever language its
    /// title is shown in; the title given at construction unless set.
    QString key() const { return _key; }
    void setKey(const QString& key) { _key = key; }

public slots:
    virtual QString title() const { return _title; }
    virtual QString iconPath() const { return _iconPath; }
    virtual QString contentPath() const { return _contentPath; }
    virtual QString description() const { return _description; }
    virtual PageStatus status() const { return _status; }
    virtual bool visible() const { return _visible; }
    virtual bool clickable() const { return _clickable; }

    virtual void setTitle(const QString& title);
    virtual void setIconPath(const QString& iconPath);
    virtual void setContentPath(const QString& contentPath);
    virtual void setDescription(const QString& description);
    virtual void setStatus(PageStatus status);
    virtual void setVisible(bool visible);
    virtual void setClickable(bool clickable);

signals:
    void dataChanged(const QuickVehicleMenuItem* pageComponent);

private:
    QString _valuesText() const;

    QString     _title;
    QString     _key;
    QString     _iconPath;
    QString     _contentPath;
    QString     _description;
    PageStatus  _status = Success;
    bool        _visible = true;
    bool        _clickable = true;
};

Q_DECLARE_METATYPE(QuickVehicleMenuItem::PageStatus)
