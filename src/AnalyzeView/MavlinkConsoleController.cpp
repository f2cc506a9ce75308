/*
 * Runs a text console on the vehicle's shell through MAVLink SERIAL_CONTROL messages. Commands are
 * added to the history and sent in chunks of at most 70 bytes. Received bytes collect in a buffer,
 * are split at line feeds, have their escape sequences applied and removed, and are then written
 * into the rows of the string list model at the cursor. Buffer, cursor and home row are shared by
 * the receiving methods and start afresh with each new vehicle. Complete pasted lines wait in
 * _pendingPaste until confirmPaste sends them.
 */
#include "MavlinkConsoleController.h"

#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "Vehicle.h"

#include <QClipboard>
#include <QGuiApplication>

MavlinkConsoleController::MavlinkConsoleController()
{
    // Without an application or a toolbox both pointers end up null: _init then connects nothing
    // and the console stays empty.
    OrvToolbox* toolbox = orvApp() ? orvApp()->toolbox() : nullptr;
    _protocol = toolbox ? toolbox->mavlinkProtocol() : nullptr;
    _init(toolbox ? toolbox->multiVehicleManager() : nullptr);
}

MavlinkConsoleController::MavlinkConsoleController(MultiVehicleManager* manager, MAVLinkProtocol* protocol, QObject* parent)
    : QStringListModel(parent)
    , _protocol(protocol)
{
    _init(manager);
}

void MavlinkConsoleController::_init(MultiVehicleManager* manager)
{
    if (manager) {
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &MavlinkConsoleController::_setActiveVehicle);
        // The signal reports later changes only, so the vehicle that is already active has to be
        // taken up here.
        _setActiveVehicle(manager->activeVehicle());
    }
}

MavlinkConsoleController::~MavlinkConsoleController()
{
    // _vehicle is a QPointer: if the vehicle was deleted first it is null, and nothing is sent.
    if (_vehicle) {
        // Releases the vehicle's shell.
        _sendSerialData(QByteArray(), true);
    }
}

void MavlinkConsoleController::_setActiveVehicle(Vehicle* vehicle)
{
    // The old vehicle is disconnected first; otherwise the output of two shells would mix in one
    // buffer.
    for (const QMetaObject::Connection& connection : qAsConst(_uas_connections)) {
        disconnect(connection);
    }
    _uas_connections.clear();

    _vehicle = vehicle;
    // Without a vehicle the old rows stay readable. A new vehicle starts with an empty buffer,
    // since a half-received line of the previous one would be joined to its first bytes.
    if (vehicle) {
        _incoming_buffer.clear();
        setStringList(QStringList());
        _cursorY = 0;
        _cursorX = 0;
        _cursor_home_pos = -1;
        _uas_connections << connect(vehicle, &Vehicle::mavlinkSerialControl, this, &MavlinkConsoleController::_receiveData);
    }
}

void MavlinkConsoleController::sendCommand(QString command)
{
    // Each non-empty line becomes its own history entry, while the text is sent as a whole: "ls",
    // a blank line and "top" give two entries and one transfer.
    const QStringList lines = command.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (!line.isEmpty()) {
            _history.append(line);
        }
    }
    command.append(QLatin1Char('\n'));
    QByteArray bytes = command.toLocal8Bit();
    const int nul = bytes.indexOf('\0');
    if (nul != -1) {
        bytes.truncate(nul);
    }
    _sendSerialData(bytes);
    // Forgets the home row, so the next cursor-home sequence sets a new one at the row reached by
    // then. The output of this command does not overwrite that of the last.
    _cursor_home_pos = -1;
}

QString MavlinkConsoleController::handleClipboard(const QString& command_pre)
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QString joined = command_pre + (clipboard ? clipboard->text() : QString());
    // Example: "ls" before the caret and a clipboard of " -l", "top" and "ps" on three lines leave
    // "ls -l" and "top" pending and return "ps". A new paste replaces one that is still waiting.
    const int lastLineEnd = joined.lastIndexOf(QLatin1Char('\n'));
    if (lastLineEnd == -1) {
        return joined;
    }
    // Pasted lines would run on the vehicle at once: they wait for the operator.
    _pendingPaste = joined.left(lastLineEnd);
    emit pendingPasteChanged(_pendingPaste);
    return joined.mid(lastLineEnd + 1);
}

void MavlinkConsoleController::confirmPaste()
{
    // A null text is the mark for no waiting paste.
    if (_pendingPaste.isNull()) {
        return;
    }
    // The paste is taken out before it is sent, so a listener to the signal sees none waiting and
    // a second confirmation sends nothing.
    const QString commands = _pendingPaste;
    _pendingPaste = QString();
    emit pendingPasteChanged(_pendingPaste);
    sendCommand(commands);
}

void MavlinkConsoleController::discardPaste()
{
    if (_pendingPaste.isNull()) {
        return;
    }
    _pendingPaste = QString();
    emit pendingPasteChanged(_pendingPaste);
}

// Sends data on the vehicle's priority link in pieces: 150 bytes go out as 70, 70 and 10. With
// close set the flags are 0, which gives up the exclusive use of the shell that the normal flags
// ask for.
void MavlinkConsoleController::_sendSerialData(QByteArray data, bool close)
{
    if (!_vehicle || !_protocol) {
        qWarning() << "Internal error";
        return;
    }
    LinkInterface* link = _vehicle->priorityLink();
    if (!link) {
        qWarning() << "MAVLink console: the vehicle has no link to send on";
        return;
    }

    auto sendChunk = [&](const QByteArray& chunk) {
        // The message has a fixed field of 70 bytes and the pack function copies it whole, so a
        // shorter chunk needs a zero-filled buffer of full size. The count passed along says how
        // many bytes are real.
        uint8_t buffer[kMaxChunk] = {};
        memcpy(buffer, chunk.constData(), static_cast<size_t>(chunk.size()));
        mavlink_message_t msg;
        mavlink_msg_serial_control_pack_chan(static_cast<uint8_t>(_protocol->getSystemId()), MAV_COMP_ID_MISSIONPLANNER,
                                             link->mavlinkChannel(), &msg, SERIAL_CONTROL_DEV_SHELL,
                                             close ? 0 : SERIAL_CONTROL_FLAG_RESPOND | SERIAL_CONTROL_FLAG_EXCLUSIVE | SERIAL_CONTROL_FLAG_MULTI,
                                             0, 0, static_cast<uint8_t>(chunk.size()), buffer,
                                             static_cast<uint8_t>(_vehicle->id()), static_cast<uint8_t>(_vehicle->defaultComponentId()));
        _protocol->sendMessageOnLink(link, msg);
    };

    // The loop below sends nothing for empty data, so a bare close needs its own message.
    if (close && data.isEmpty()) {
        sendChunk(QByteArray());
    }
    while (data.size()) {
        const QByteArray chunk = data.left(kMaxChunk);
        sendChunk(chunk);
        data.remove(0, chunk.size());
    }
}

void MavlinkConsoleController::_receiveData(uint8_t device, uint8_t, uint16_t, uint32_t, QByteArray data)
{
    if (device != SERIAL_CONTROL_DEV_SHELL) {
        return;
    }
    // Message borders do not match line borders: "ab", a line feed and "cd" fill one row and start
    // the next, and an "ef" in the next message continues that row at column 2.
    _incoming_buffer.append(data);

    while (_incoming_buffer.size()) {
        const int lineEnd = _incoming_buffer.indexOf('\n');
        const bool newline = lineEnd != -1;
        const int fragmentLength = newline ? lineEnd : _incoming_buffer.size();
        QByteArray fragment = _incoming_buffer.left(fragmentLength);

        if (!_processANSItext(fragment)) {
            // An escape sequence is cut off: wait for the rest.
            break;
        }
        writeLine(_cursorY, fragment);

        if (newline) {
            _cursorY++;
            _cursorX = 0;
            if (_cursorY >= rowCount()) {
                insertRows(rowCount(), _cursorY - rowCount() + 1);
            }
        }
        // Drops the raw length from the buffer, counted before the escape sequences were taken out
        // of the fragment, plus the line feed if there was one.
        _incoming_buffer.remove(0, fragmentLength + (newline ? 1 : 0));
    }
}

// Applies cursor-home, erase-line and erase-display to the rows and the cursor, and removes them
// from the line so that only printable text is left to write. False means that the line ends
// inside a sequence.
bool MavlinkConsoleController::_processANSItext(QByteArray& line)
{
    for (int i = 0; i < line.size(); i++) {
        if (line.at(i) != '\x1B') {
            continue;
        }
        if (i + 1 >= line.size()) {
            return false;
        }
        if (line.at(i + 1) != '[') {
            // Not a control sequence this console knows: shown as it is.
            continue;
        }
        if (i + 2 >= line.size()) {
            return false;
        }
        switch (line.at(i + 2)) {
        case 'H':
            // The first cursor-home only marks the current row. Later ones return to it: with home
            // at row 12, a program that redraws from row 30 starts again at 12 and leaves the rows
            // above alone.
            if (_cursor_home_pos == -1) {
                _cursor_home_pos = _cursorY;
            } else {
                _cursorY = _cursor_home_pos;
                _cursorX = 0;
            }
            break;
        case 'K':
            if (_cursorY < rowCount()) {
                const QModelIndex idx = index(_cursorY);
                QString row = data(idx, Qt::DisplayRole).toString();
                // The i bytes ahead of the sequence are not written yet but count for the cursor:
                // at column 4 with two bytes ahead, the row is cut at 6.
                const int cut = _cursorX + i;
                if (cut < row.size()) {
                    row.truncate(cut);
                    setData(idx, row);
                }
            }
            break;
        case '2':
            if (i + 3 >= line.size()) {
                return false;
            }
            if (line.at(i + 3) == 'J' && _cursor_home_pos != -1) {
                // Keeps the model from reporting every emptied row on its own. The earlier
                // blocking state is put back afterwards, not simply switched off.
                const bool blocked = blockSignals(true);
                for (int row = _cursor_home_pos; row < rowCount(); row++) {
                    setData(index(row), QString());
                }
                blockSignals(blocked);
                if (_cursorY < rowCount()) {
                    emit dataChanged(index(_cursorY), index(rowCount() - 1), { Qt::DisplayRole, Qt::EditRole });
                }
            }
            // This form is four bytes long: the fourth goes here, the first three in the common
            // removal below.
            line.remove(i + 3, 1);
            break;
        default:
            // Continues the for loop, so an unknown sequence skips the removal and stays in the
            // text.
            continue;
        }
        line.remove(i, 3);
        // The next byte has moved to position i; without the step back, a sequence that follows
        // directly would be missed.
        i--;
    }
    return true;
}

void MavlinkConsoleController::writeLine(int line, const QByteArray& text)
{
    if (line >= rowCount()) {
        insertRows(rowCount(), line - rowCount() + 1);
    }
    if (rowCount() > kMaxRows) {
        const int removed = rowCount() - kMaxRows;
        removeRows(0, removed);
        line -= removed;
        _cursorY -= removed;
        _cursor_home_pos -= removed;
        if (_cursor_home_pos < 0) {
            _cursor_home_pos = -1;
        }
    }
    const QModelIndex idx = index(line);
    QString row = data(idx, Qt::DisplayRole).toString();
    if (_cursorX <= row.size()) {
        const int nul = text.indexOf('\0');
        // Overwrites as a terminal does instead of inserting: "XY" at column 1 of "hello" gives
        // "hXYlo".
        row.replace(_cursorX, text.size(), QString::fromUtf8(nul == -1 ? text : text.left(nul)));
        setData(idx, row);
    }
    _cursorX += text.size();
}

QString MavlinkConsoleController::transformLineForRichText(const QString& line) const
{
    // Escaping comes first: done later, it would also turn the tags and spaces added below into
    // visible text.
    QString escaped = line.toHtmlEscaped();
    escaped.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    escaped.replace(QLatin1Char('\t'), QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"));
    if (escaped.startsWith(QLatin1String("WARN"))) {
        escaped.replace(0, 4, QStringLiteral("<font color=\"%1\">WARN</font>").arg(_palette.colorOrange().name()));
    } else if (escaped.startsWith(QLatin1String("ERROR"))) {
        escaped.replace(0, 5, QStringLiteral("<font color=\"%1\">ERROR</font>").arg(_palette.colorRed().name()));
    }
    return escaped;
}

QString MavlinkConsoleController::getText() const
{
    QString text;
    const QStringList rows = stringList();
    for (int i = 0; i < rows.size(); i++) {
        if (i) {
            text += QStringLiteral("<br>");
        }
        text += transformLineForRichText(rows.at(i));
    }
    return text;
}

void MavlinkConsoleController::CommandHistory::append(const QString& command)
{
    if (!command.isEmpty()) {
        // A command repeated directly is stored once: ls, ls, top, ls leaves ls, top, ls. At 100
        // entries the oldest makes room.
        if (_history.isEmpty() || _history.last() != command) {
            if (_history.size() >= kMaxHistory) {
                _history.removeFirst();
            }
            _history.append(command);
        }
    }
    // One past the newest entry, so the next step up gives the newest, also after a command that
    // was not stored.
    _index = _history.size();
}

QString MavlinkConsoleController::CommandHistory::up(const QString& current)
{
    // At the oldest entry the typed text is returned unchanged.
    if (_index <= 0) {
        return current;
    }
    --_index;
    return _index < _history.size() ? _history[_index] : QString();
}

QString MavlinkConsoleController::CommandHistory::down(const QString& current)
{
    if (_index >= _history.size()) {
        return current;
    }
    ++_index;
    // Stepping down past the newest entry gives an empty line; a further step returns the typed
    // text as it is.
    return _index < _history.size() ? _history[_index] : QString();
}
