/*
 * Gives QML a bundle of properties with change signals that describes a button, and one signal for
 * its activation. The object only stores values: it draws nothing, and setting one property never
 * alters another.
 */
#pragma once

#include <QObject>
#include <QString>

class QQmlComponent;

// One button of a tool strip, described declaratively from QML.
class ToolStripAction : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(bool checkable READ checkable WRITE setCheckable NOTIFY checkableChanged)
    Q_PROPERTY(bool checked READ checked WRITE setChecked NOTIFY checkedChanged)
    Q_PROPERTY(bool showAlternateIcon READ showAlternateIcon WRITE setShowAlternateIcon NOTIFY showAlternateIconChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString iconSource READ iconSource WRITE setIconSource NOTIFY iconSourceChanged)
    Q_PROPERTY(QString alternateIconSource READ alternateIconSource WRITE setAlternateIconSource NOTIFY alternateIconSourceChanged)
    Q_PROPERTY(QQmlComponent* dropPanelComponent READ dropPanelComponent WRITE setDropPanelComponent NOTIFY dropPanelComponentChanged)

public:
    explicit ToolStripAction(QObject* parent = nullptr);

    bool enabled() const { return _enabled; }
    bool visible() const { return _visible; }
    bool checkable() const { return _checkable; }
    bool checked() const { return _checked; }
    bool showAlternateIcon() const { return _showAlternateIcon; }
    QString text() const { return _text; }
    QString iconSource() const { return _iconSource; }
    QString alternateIconSource() const { return _alternateIconSource; }
    QQmlComponent* dropPanelComponent() const { return _dropPanelComponent; }

    void setEnabled(bool enabled);
    void setVisible(bool visible);
    void setCheckable(bool checkable);
    // Does not consult _checkable: an action that is not checkable still stores the value and
    // emits checkedChanged.
    void setChecked(bool checked);
    // Only flips the flag. Both icon sources stay stored, and iconSource() keeps returning the
    // normal one, so the reader of the properties has to choose between them.
    void setShowAlternateIcon(bool showAlternateIcon);
    void setText(const QString& text);
    void setIconSource(const QString& iconSource);
    void setAlternateIconSource(const QString& alternateIconSource);
    // Emits even for the pointer already held, so a handler of dropPanelComponentChanged must not
    // call this again unconditionally: nothing would end the loop.
    void setDropPanelComponent(QQmlComponent* dropPanelComponent);

signals:
    void enabledChanged(bool enabled);
    void visibleChanged(bool visible);
    void checkableChanged(bool checkable);
    void checkedChanged(bool checked);
    void showAlternateIconChanged(bool showAlternateIcon);
    void textChanged(QString text);
    void iconSourceChanged(QString iconSource);
    void alternateIconSourceChanged(QString alternateIconSource);
    // Carries no value, unlike the other property signals; receivers read the property instead.
    void dropPanelComponentChanged();
    // None of the setters emits this, so changing checked from code does not count as a press.
    void triggered(QObject* source);

private:
    // Enabled and visible from the start, so a declaration has to mention these only to switch
    // them off.
    bool _enabled = true;
    bool _visible = true;
    bool _checkable = false;
    bool _checked = false;
    bool _showAlternateIcon = false;
    QString _text;
    QString _iconSource;
    QString _alternateIconSource;
    // Not owned: the class never deletes the component.
    QQmlComponent* _dropPanelComponent = nullptr;
};
