#pragma once

#include <QObject>
#include <QStringList>

/// One row of the set-up page's table of secondary actions (double press, long press,
/// two-button combination): its action, kind and one or two buttons (index + 1, 0 for
/// none), with the buttons its selectors may offer.
class JoystickCustomAction : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int         button1              READ button1              WRITE setButton1              NOTIFY button1Changed)
    Q_PROPERTY(int         button2              READ button2              WRITE setButton2              NOTIFY button2Changed)
    Q_PROPERTY(QString     action               READ action               WRITE setAction               NOTIFY actionChanged)
    Q_PROPERTY(int         secondaryActionType  READ secondaryActionType  WRITE setSecondaryActionType  NOTIFY secondaryActionTypeChanged)
    Q_PROPERTY(QStringList buttonOptions        READ buttonOptions        WRITE setButtonOptions        NOTIFY buttonOptionsChanged)
    Q_PROPERTY(int         selectedButtonIndex1 READ selectedButtonIndex1 WRITE setSelectedButtonIndex1 NOTIFY selectedButtonIndex1Changed)
    Q_PROPERTY(int         selectedButtonIndex2 READ selectedButtonIndex2 WRITE setSelectedButtonIndex2 NOTIFY selectedButtonIndex2Changed)

public:
    JoystickCustomAction(QObject* parent, int buttonCount, const QStringList& options);

    int         button1() const                 { return _button1; }
    int         button2() const                 { return _button2; }
    QString     action() const                  { return _action; }
    int         secondaryActionType() const     { return _secondaryActionType; }
    QStringList buttonOptions() const           { return _buttonOptions; }
    int         selectedButtonIndex1() const    { return _selectedButtonIndex1; }
    int         selectedButtonIndex2() const    { return _selectedButtonIndex2; }

    void setButton1(int button);
    void setButton2(int button);
    void setAction(const QString& action);
    void setSecondaryActionType(int type);
    void setButtonOptions(const QStringList& options);
    void setSelectedButtonIndex1(int index);
    void setSelectedButtonIndex2(int index);

    /// The texts the row's selectors show now; no signal.
    void setCurrentButton1(const QString& button)   { _currentButton1 = button; }
    void setCurrentButton2(const QString& button)   { _currentButton2 = button; }

    void addButtonToOptionsList(int button);
    void removeButtonFromOptionsList(int button);
    /// Points the selected indexes at the current button texts (−1 when absent).
    void updateCustomActionIndex();

    // Edits of a list whose first entry is the empty text, then button indexes in
    // ascending order; indexes outside 0 to buttonCount − 1 are ignored.
    static bool insertButton(QStringList& list, int button, int buttonCount);
    static bool removeButton(QStringList& list, int button, int buttonCount);

signals:
    void button1Changed();
    void button2Changed();
    void actionChanged();
    void secondaryActionTypeChanged();
    void buttonOptionsChanged();
    void selectedButtonIndex1Changed();
    void selectedButtonIndex2Changed();

private:
    int         _buttonCount;
    int         _button1 = 0;
    int         _button2 = 0;
    QString     _action = QStringLiteral("No Action");
    int         _secondaryActionType = 0;
    QStringList _buttonOptions;
    int         _selectedButtonIndex1 = 0;
    int         _selectedButtonIndex2 = 0;
    QString     _currentButton1 = QStringLiteral("Unassigned");
    QString     _currentButton2 = QStringLiteral("Unassigned");
};
