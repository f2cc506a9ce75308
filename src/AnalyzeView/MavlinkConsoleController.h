#pragma once

#include "MAVLinkLib.h"
#include "OrvPalette.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QStringListModel>

class MAVLinkProtocol;
class MultiVehicleManager;
class Vehicle;

// The vehicle's shell over SERIAL_CONTROL: commands out, output in as rows of text with
// the cursor-home, erase-line and erase-display sequences applied; a history of the
// commands sent; pasted lines sent only once the operator confirms them.
class MavlinkConsoleController : public QStringListModel
{
    Q_OBJECT

public:
    MavlinkConsoleController();
    MavlinkConsoleController(MultiVehicleManager* manager, MAVLinkProtocol* protocol, QObject* parent = nullptr);
    ~MavlinkConsoleController() override;

    Q_PROPERTY(QString text         READ getText        CONSTANT)
    Q_PROPERTY(QString pendingPaste READ pendingPaste   NOTIFY pendingPasteChanged)

    Q_INVOKABLE void    sendCommand(QString command);
    Q_INVOKABLE QString historyUp(const QString& current)   { return _history.up(current); }
    Q_INVOKABLE QString historyDown(const QString& current) { return _history.down(current); }
    // Joins the text before the caret with the clipboard. Complete lines are held as a
    // pending paste for the operator to confirm; the unfinished rest is returned.
    Q_INVOKABLE QString handleClipboard(const QString& command_pre);
    Q_INVOKABLE void    confirmPaste();
    Q_INVOKABLE void    discardPaste();

    QString getText() const;
    QString pendingPaste() const { return _pendingPaste; }

    static constexpr int kMaxRows = 500;
    static constexpr int kMaxChunk = 70;

signals:
    void pendingPasteChanged(QString pendingPaste);

private slots:
    void _setActiveVehicle(Vehicle* vehicle);
    void _receiveData(uint8_t device, uint8_t flags, uint16_t timeout, uint32_t baudrate, QByteArray data);

private:
    class CommandHistory
    {
    public:
        void    append(const QString& command);
        QString up(const QString& current);
        QString down(const QString& current);

    private:
        static constexpr int kMaxHistory = 100;
        QStringList _history;
        int         _index = 0;
    };

    void    _init(MultiVehicleManager* manager);
    void    _sendSerialData(QByteArray data, bool close = false);
    bool    _processANSItext(QByteArray& line);
    void    writeLine(int line, const QByteArray& text);
    QString transformLineForRichText(const QString& line) const;

    int                     _cursor_home_pos = -1;
    int                     _cursorY = 0;
    int                     _cursorX = 0;
    QByteArray              _incoming_buffer;
    QPointer<Vehicle>       _vehicle;
    QList<QMetaObject::Connection> _uas_connections;
    CommandHistory          _history;
    OrvPalette              _palette;
    MAVLinkProtocol*        _protocol = nullptr;
    QString                 _pendingPaste;
};
