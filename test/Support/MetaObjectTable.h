#pragma once

// Rows describing a class's own meta-object (what QML binds to and other code connects
// to), for tests that pin an interface: methods in meta-object order (signals, slots,
// invokable methods) with return type, parameter types and names; properties in
// declaration order with type, access and notify signal; registered enumerations.
//
//   method rows:   "signal void armedChanged(bool armed)"
//                  "private slot double _altitude(QGeoCoordinate coordinate)"
//                  "method Fact* fetchParameter(QString name)"
//   property rows: "bool armed read/write armedChanged"      access: constant | read-only | read/write
//                  "QString stateText read-only stateTextChanged FINAL"
//   enum rows:     "enum CheckList CheckListNotSetup=0 CheckListPassed=1"   ("enum class ..." when scoped)
//
// Expected rows may be written with declared types ("const QGeoCoordinate& coordinate");
// canonicalMethodRow() turns them into the meta-object's normalised form.

#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QStringList>
#include <QTest>

namespace metatable {

inline QString _typeWithoutScope(QString type, const QString& scope)
{
    if (!scope.isEmpty()) {
        type.replace(scope + QStringLiteral("::"), QString());
    }
    return type;
}

inline QStringList methodRows(const QMetaObject& mo)
{
    const QString scope = QString::fromLatin1(mo.className());
    QStringList rows;
    for (int i = mo.methodOffset(); i < mo.methodCount(); i++) {
        const QMetaMethod m = mo.method(i);
        QString kind;
        switch (m.methodType()) {
        case QMetaMethod::Signal:
            kind = QStringLiteral("signal");
            break;
        case QMetaMethod::Slot:
            kind = m.access() == QMetaMethod::Public ? QStringLiteral("public slot")
                 : m.access() == QMetaMethod::Protected ? QStringLiteral("protected slot") : QStringLiteral("private slot");
            break;
        default:
            kind = m.access() == QMetaMethod::Public ? QStringLiteral("method") : QStringLiteral("non-public method");
            break;
        }
        QStringList params;
        const QList<QByteArray> types = m.parameterTypes();
        const QList<QByteArray> names = m.parameterNames();
        for (int p = 0; p < types.size(); p++) {
            params << _typeWithoutScope(QString::fromLatin1(types[p]), scope) + QLatin1Char(' ') + QString::fromLatin1(names.value(p));
        }
        rows << QStringLiteral("%1 %2 %3(%4)").arg(kind, _typeWithoutScope(QString::fromLatin1(m.typeName()), scope),
                                                   QString::fromLatin1(m.name()), params.join(QStringLiteral(", ")));
    }
    return rows;
}

// "signal void f(const QGeoCoordinate& c, int n)" -> "signal void f(QGeoCoordinate c, int n)"
inline QString canonicalMethodRow(const QString& row, const QString& scope = QString())
{
    const int open = row.indexOf(QLatin1Char('('));
    const int close = row.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open) {
        return row;
    }
    QString head = row.left(open);
    // The return type: everything between the kind and the name.
    const int nameStart = head.lastIndexOf(QLatin1Char(' ')) + 1;
    const QString name = head.mid(nameStart);
    head = head.left(nameStart).trimmed();
    const QStringList kinds = { QStringLiteral("public slot"), QStringLiteral("private slot"), QStringLiteral("protected slot"),
                                QStringLiteral("signal"), QStringLiteral("method") };
    QString kind;
    for (const QString& k : kinds) {
        if (head.startsWith(k + QLatin1Char(' '))) {
            kind = k;
            break;
        }
    }
    const QString returnType = _typeWithoutScope(QString::fromLatin1(QMetaObject::normalizedType(head.mid(kind.size()).trimmed().toLatin1())), scope);
    QStringList params;
    const QString inner = row.mid(open + 1, close - open - 1).trimmed();
    if (!inner.isEmpty()) {
        // Parameters split at commas outside template brackets.
        QStringList parts;
        int depth = 0;
        QString current;
        for (QChar c : inner) {
            if (c == QLatin1Char('<')) depth++;
            if (c == QLatin1Char('>')) depth--;
            if (c == QLatin1Char(',') && depth == 0) {
                parts << current;
                current.clear();
            } else {
                current += c;
            }
        }
        parts << current;
        for (QString part : parts) {
            part = part.trimmed();
            int nameAt = part.size();
            while (nameAt > 0 && (part[nameAt - 1].isLetterOrNumber() || part[nameAt - 1] == QLatin1Char('_'))) {
                nameAt--;
            }
            const QString type = _typeWithoutScope(QString::fromLatin1(QMetaObject::normalizedType(part.left(nameAt).trimmed().toLatin1())), scope);
            params << type + QLatin1Char(' ') + part.mid(nameAt);
        }
    }
    return QStringLiteral("%1 %2 %3(%4)").arg(kind, returnType, name, params.join(QStringLiteral(", ")));
}

inline QStringList propertyRows(const QMetaObject& mo)
{
    const QString scope = QString::fromLatin1(mo.className());
    QStringList rows;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); i++) {
        const QMetaProperty p = mo.property(i);
        const QString access = p.isConstant() ? QStringLiteral("constant")
                             : p.isWritable() ? QStringLiteral("read/write") : QStringLiteral("read-only");
        const QString notify = p.hasNotifySignal() ? QString::fromLatin1(p.notifySignal().name()) : QStringLiteral("-");
        QString row = QStringLiteral("%1 %2 %3 %4").arg(_typeWithoutScope(QString::fromLatin1(p.typeName()), scope),
                                                        QString::fromLatin1(p.name()), access, notify);
        if (p.isFinal()) {
            row += QStringLiteral(" FINAL");
        }
        rows << row;
    }
    return rows;
}

inline QStringList enumRows(const QMetaObject& mo)
{
    QStringList rows;
    for (int i = mo.enumeratorOffset(); i < mo.enumeratorCount(); i++) {
        const QMetaEnum e = mo.enumerator(i);
        QString row = (e.isScoped() ? QStringLiteral("enum class ") : QStringLiteral("enum ")) + QString::fromLatin1(e.name());
        for (int k = 0; k < e.keyCount(); k++) {
            row += QStringLiteral(" %1=%2").arg(QString::fromLatin1(e.key(k))).arg(e.value(k));
        }
        rows << row;
    }
    return rows;
}

// Compares row lists and, on a difference, says which rows are missing, unexpected or
// out of place before failing, so a broken interface is plain from the test log.
inline bool sameRows(const QStringList& actual, const QStringList& expected, const char* what)
{
    if (actual == expected) {
        return true;
    }
    for (const QString& row : expected) {
        if (!actual.contains(row)) {
            qWarning().noquote() << what << "missing:" << row;
        }
    }
    for (const QString& row : actual) {
        if (!expected.contains(row)) {
            qWarning().noquote() << what << "unexpected:" << row;
        }
    }
    for (int i = 0; i < qMin(actual.size(), expected.size()); i++) {
        if (actual[i] != expected[i] && expected.contains(actual[i])) {
            qWarning().noquote() << what << "first out of place at" << i << ":" << actual[i] << "expected" << expected[i];
            break;
        }
    }
    return false;
}

// The method rows a table gives for className, in the form methodRows() reads them.
inline QStringList canonicalMethodRows(const QStringList& rows, const QString& className)
{
    QStringList out;
    for (const QString& row : rows) {
        out << canonicalMethodRow(row, className);
    }
    return out;
}

} // namespace metatable
