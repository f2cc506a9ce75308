#include "ScreensTestSupport.h"

#include <QElapsedTimer>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

// The window's short-message area as the application fills it (its showMessage): one
// message on screen at a time, each for its time or until closed, the others waiting
// behind it up to a bound; repeats of a shown or waiting message counted on it instead
// of stacking; nothing on screen while the video fills the screen. Pictures go to the
// build tree.
class MessageAreaTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void foldingAndExpiry_data();
    void foldingAndExpiry();
    void shownForItsTime();
    void repeatKeepsLoneMessageUp();
    void closeButtonShowsTheNext();
    void typesAndCategories();

private:
    QQuickItem* _area() const;
    QQuickItem* _named(const QString& name) const;
    void _add(const QString& text, int type, int category = 0);
    void _picture(const QString& name);
    // Runs one step of a case: "add T[/C] text", "expire", "close", "hold", "release",
    // "withdraw text|text...".
    void _step(const QString& step);

    ScreensEnvironment* _env = nullptr;
    RecordingEngine*    _engine = nullptr;
    QQuickWindow*       _window = nullptr;
};

// Short enough for the cases to run quickly, long enough to tell apart from the clicks.
static const int kShowMsecs = 400;

// Each message the area puts on screen, with the moment it did so and whether its timer
// runs then.
class ShownTextChanges : public QObject
{
    Q_OBJECT
public:
    ShownTextChanges(QObject* area, const QElapsedTimer* clock) : _area(area), _clock(clock)
    {
        _timer = findNamed(area, QStringLiteral("shownTimer"));
        connect(area, SIGNAL(shownTextChanged()), this, SLOT(changed()));
    }

    QStringList     texts;
    QList<qint64>   at;
    QList<bool>     timerRunning;

private slots:
    void changed()
    {
        texts << _area->property("shownText").toString();
        at << _clock->elapsed();
        timerRunning << (_timer && _timer->property("running").toBool());
    }

private:
    QObject*                _area;
    QObject*                _timer = nullptr;
    const QElapsedTimer*    _clock;
};

void MessageAreaTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("MessageAreaTest"));
    QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR));
}

void MessageAreaTest::cleanupTestCase()
{
    delete _env;
}

void MessageAreaTest::init()
{
    _engine = new RecordingEngine;
    QQmlComponent component(_engine);
    component.setData(QByteArray("import QtQuick 2.15\nimport \"qrc:/qml/Shell\"\n"
                                 "ThemedWindow { width: 720; height: 160; visible: true\n"
                                 "    MessageArea { objectName: \"messageArea\"; x: 40; y: 8; width: 640; showMsecs: ")
                          + QByteArray::number(kShowMsecs) + " } }\n",
                      QUrl(QStringLiteral("qrc:/qml/MessageAreaTestWindow.qml")));
    _window = qobject_cast<QQuickWindow*>(component.create());
    QVERIFY2(_window, qPrintable(component.errorString()));
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    QVERIFY(_area());
}

void MessageAreaTest::cleanup()
{
    delete _window;
    _window = nullptr;
    const QStringList messages = _engine->messages;
    delete _engine;
    _engine = nullptr;
    QCOMPARE(messages, QStringList());
}

QQuickItem* MessageAreaTest::_area() const
{
    return qobject_cast<QQuickItem*>(findNamed(_window->contentItem(), QStringLiteral("messageArea")));
}

QQuickItem* MessageAreaTest::_named(const QString& name) const
{
    return qobject_cast<QQuickItem*>(findNamed(_area(), name));
}

void MessageAreaTest::_add(const QString& text, int type, int category)
{
    // As the application object calls the root window's showMessage.
    QVERIFY(QMetaObject::invokeMethod(_area(), "add", Q_ARG(QVariant, text), Q_ARG(QVariant, type), Q_ARG(QVariant, category)));
}

void MessageAreaTest::_picture(const QString& name)
{
    QQuickItem* root = _window->contentItem();
    while (root->parentItem()) {
        root = root->parentItem();
    }
    QTest::qWait(50);
    QSharedPointer<QQuickItemGrabResult> grab = root->grabToImage();
    QVERIFY(grab);
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    QVERIFY(ready.wait(3000));
    QVERIFY(grab->image().save(QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/%1.png").arg(name)));
}

void MessageAreaTest::_step(const QString& step)
{
    QQuickItem* area = _area();
    if (step.startsWith(QLatin1String("add "))) {
        const QString kind = step.section(QLatin1Char(' '), 1, 1);
        const QString text = step.section(QLatin1Char(' '), 2);
        _add(text, kind.section(QLatin1Char('/'), 0, 0).toInt(), kind.section(QLatin1Char('/'), 1, 1).toInt());
    } else if (step == QLatin1String("expire")) {
        // The message on screen goes by itself; the next one (if any) takes its place.
        const int before = area->property("count").toInt();
        QVERIFY(area->property("showing").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(area->property("count").toInt(), before - 1, kShowMsecs * 20);
    } else if (step == QLatin1String("close")) {
        const int before = area->property("count").toInt();
        QQuickItem* close = _named(QStringLiteral("dismissMessage"));
        QVERIFY(close && close->isVisible());
        clickItem(_window, close);
        QCOMPARE(area->property("count").toInt(), before - 1);
    } else if (step.startsWith(QLatin1String("withdraw "))) {
        // As a source takes back what no longer holds.
        QVariantList texts;
        for (const QString& text : step.mid(9).split(QLatin1Char('|'))) {
            texts << text;
        }
        QVERIFY(QMetaObject::invokeMethod(area, "withdraw", Q_ARG(QVariant, QVariant(texts))));
    } else if (step == QLatin1String("hold")) {
        area->setProperty("held", true);
    } else if (step == QLatin1String("release")) {
        area->setProperty("held", false);
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step %1").arg(step)));
    }
}

void MessageAreaTest::foldingAndExpiry_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("shown");         // the text on screen ("" for none)
    QTest::addColumn<int>("repeats");           // how often it came
    QTest::addColumn<int>("waiting");           // messages behind it

    QTest::newRow("one message") << QStringList{ "add 3 Not ready" } << "Not ready" << 1 << 0;
    QTest::newRow("one message goes") << QStringList{ "add 3 Not ready", "expire" } << "" << 0 << 0;
    // The calibration text, ten times: one message, counted.
    QTest::newRow("repeats fold")
        << QStringList{ "add 3 motion, retrying..", "add 3 motion, retrying..", "add 3 motion, retrying..",
                        "add 3 motion, retrying..", "add 3 motion, retrying..", "add 3 motion, retrying..",
                        "add 3 motion, retrying..", "add 3 motion, retrying..", "add 3 motion, retrying..",
                        "add 3 motion, retrying.." }
        << "motion, retrying.." << 10 << 0;
    QTest::newRow("folded message goes once")
        << QStringList{ "add 3 motion, retrying..", "add 3 motion, retrying..", "expire" } << "" << 0 << 0;
    QTest::newRow("same text of another type is another message")
        << QStringList{ "add 3 Battery low", "add 2 Battery low" } << "Battery low" << 1 << 1;
    QTest::newRow("same text of another category is another message")
        << QStringList{ "add 2 Zone loaded", "add 2/1 Zone loaded" } << "Zone loaded" << 1 << 1;
    QTest::newRow("others wait their turn")
        << QStringList{ "add 3 First", "add 2 Second", "add 1 Third" } << "First" << 1 << 2;
    QTest::newRow("the next one follows") << QStringList{ "add 3 First", "add 2 Second", "expire" } << "Second" << 1 << 0;
    QTest::newRow("a repeat of a waiting one folds into it")
        << QStringList{ "add 3 First", "add 2 Second", "add 2 Second", "add 2 Second", "expire" } << "Second" << 3 << 0;
    // With others waiting the repeated one does not hold its place.
    QTest::newRow("a repeat does not keep others waiting")
        << QStringList{ "add 3 First", "add 2 Second", "add 3 First", "expire" } << "Second" << 1 << 0;
    // Four wait at most: the oldest waiting ones make room; the one on screen stays.
    QTest::newRow("the waiting ones are bounded")
        << QStringList{ "add 3 M1", "add 3 M2", "add 3 M3", "add 3 M4", "add 3 M5", "add 3 M6", "add 3 M7" }
        << "M1" << 1 << 4;
    QTest::newRow("the newest waiting ones are kept")
        << QStringList{ "add 3 M1", "add 3 M2", "add 3 M3", "add 3 M4", "add 3 M5", "add 3 M6", "add 3 M7", "expire" }
        << "M4" << 1 << 3;
    // A flood of warnings does not push an error out: the oldest warning makes room.
    QTest::newRow("errors outlast warnings")
        << QStringList{ "add 3 M1", "add 3 E1", "add 2 W1", "add 2 W2", "add 2 W3", "add 2 W4", "expire" }
        << "E1" << 1 << 3;
    QTest::newRow("a warning does not push out errors")
        << QStringList{ "add 3 M1", "add 3 E1", "add 3 E2", "add 3 E3", "add 3 E4", "add 2 W1", "expire", "expire",
                        "expire", "expire" }
        << "E4" << 1 << 0;
    QTest::newRow("closed by the operator") << QStringList{ "add 3 First", "add 2 Second", "close" } << "Second" << 1 << 0;
    // Full-screen video: nothing on screen, nothing lost, and repeats still fold.
    QTest::newRow("held") << QStringList{ "hold", "add 3 First", "add 2 Second", "add 3 First" } << "" << 0 << 2;
    QTest::newRow("released")
        << QStringList{ "hold", "add 3 First", "add 2 Second", "add 3 First", "release" } << "First" << 2 << 1;
    QTest::newRow("held while shown")
        << QStringList{ "add 3 First", "hold" } << "" << 0 << 1;
    // A source takes back its messages, wherever they are; the others stay in order.
    QTest::newRow("withdrawn while shown: the next one shows")
        << QStringList{ "add 3 First", "add 2 Second", "withdraw First" } << "Second" << 1 << 0;
    QTest::newRow("withdrawn while waiting")
        << QStringList{ "add 3 First", "add 2 Second", "add 2 Third", "withdraw Second" } << "First" << 1 << 1;
    QTest::newRow("withdrawn waiting, the rest follow in order")
        << QStringList{ "add 3 First", "add 2 Second", "add 2 Third", "withdraw Second", "expire" } << "Third" << 1 << 0;
    QTest::newRow("a folded message goes whole")
        << QStringList{ "add 2 Zone", "add 2 Zone", "add 3 Other", "withdraw Zone|Gone" } << "Other" << 1 << 0;
    QTest::newRow("withdrawing what is not there changes nothing")
        << QStringList{ "add 3 First", "add 2 Second", "withdraw Gone" } << "First" << 1 << 1;
    QTest::newRow("withdrawn while held")
        << QStringList{ "hold", "add 3 First", "add 2 Second", "withdraw First", "release" } << "Second" << 1 << 0;
    QTest::newRow("all withdrawn") << QStringList{ "add 3 First", "add 2 Second", "withdraw Second|First" } << "" << 0 << 0;
}

void MessageAreaTest::foldingAndExpiry()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, shown);
    QFETCH(int, repeats);
    QFETCH(int, waiting);
    for (const QString& step : steps) {
        _step(step);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    QQuickItem* area = _area();
    QCOMPARE(area->property("shownText").toString(), shown);
    QCOMPARE(area->property("shownRepeats").toInt(), repeats);
    QCOMPARE(area->property("waitingCount").toInt(), waiting);
    QCOMPARE(area->property("count").toInt(), waiting + (shown.isEmpty() ? 0 : 1));
    // What the operator sees: the text, the count of repeats and of the waiting ones.
    QQuickItem* panel = _named(QStringLiteral("shownMessage"));
    QVERIFY(panel);
    QCOMPARE(panel->isVisible(), !shown.isEmpty());
    if (!shown.isEmpty()) {
        QCOMPARE(_named(QStringLiteral("messageText"))->property("text").toString(), shown);
        QCOMPARE(_named(QStringLiteral("messageRepeats"))->isVisible(), repeats > 1);
        if (repeats > 1) {
            QCOMPARE(_named(QStringLiteral("messageRepeats"))->property("text").toString(), QStringLiteral("×%1").arg(repeats));
        }
        QCOMPARE(_named(QStringLiteral("messagesWaiting"))->isVisible(), waiting > 0);
        if (waiting > 0) {
            QCOMPARE(_named(QStringLiteral("messagesWaiting"))->property("text").toString(), QStringLiteral("+%1").arg(waiting));
        }
    }
    // The area takes no room while nothing is on screen.
    QCOMPARE(area->height() > 0, !shown.isEmpty());
}

// A message stays for its time from the moment it is on screen, not from when it came:
// the area's own timer runs for the message's time from each change of the message on
// screen. The moments are taken when the area changes its message, not when the test
// next looks, so a slow machine does not shorten the time seen.
void MessageAreaTest::shownForItsTime()
{
    QQuickItem* area = _area();
    QObject* timer = findNamed(area, QStringLiteral("shownTimer"));
    QVERIFY(timer);
    QElapsedTimer clock;
    clock.start();
    ShownTextChanges changes(area, &clock);
    _add(QStringLiteral("First"), 3);
    _add(QStringLiteral("Second"), 2);
    QCOMPARE(area->property("shownText").toString(), QStringLiteral("First"));
    QCOMPARE(timer->property("interval").toInt(), kShowMsecs);
    QVERIFY(timer->property("running").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(area->property("count").toInt(), 0, kShowMsecs * 20);

    // First on screen, then Second, then nothing.
    QCOMPARE(changes.texts, QStringList({ "First", "Second", "" }));
    const qint64 firstGone = changes.at[1];
    QVERIFY2(firstGone >= kShowMsecs * 9 / 10, qPrintable(QString::number(firstGone)));
    // The second message's time started when it came on screen: its timer was started
    // again there, for its whole time.
    QCOMPARE(changes.timerRunning[1], true);
    QVERIFY2(changes.at[2] - firstGone >= kShowMsecs * 9 / 10, qPrintable(QString::number(changes.at[2] - firstGone)));
}

// Alone, a message that keeps coming stays up: each repeat gives it its time again.
void MessageAreaTest::repeatKeepsLoneMessageUp()
{
    QQuickItem* area = _area();
    _add(QStringLiteral("motion, retrying.."), 3);
    QElapsedTimer sinceRepeat;
    for (int i = 0; i < 6; i++) {
        QTest::qWait(kShowMsecs / 4);
        _add(QStringLiteral("motion, retrying.."), 3);
        sinceRepeat.start();
    }
    QTRY_COMPARE_WITH_TIMEOUT(area->property("count").toInt(), 0, kShowMsecs * 20);
    QVERIFY2(sinceRepeat.elapsed() >= kShowMsecs * 9 / 10, qPrintable(QString::number(sinceRepeat.elapsed())));
    QCOMPARE(area->property("shownRepeats").toInt(), 0);
}

// The close button takes the message away at once; the next one shows with its full time.
void MessageAreaTest::closeButtonShowsTheNext()
{
    QQuickItem* area = _area();
    _add(QStringLiteral("First"), 3);
    _add(QStringLiteral("Second"), 1);
    QElapsedTimer clock;
    clock.start();
    _step(QStringLiteral("close"));
    QCOMPARE(area->property("shownText").toString(), QStringLiteral("Second"));
    QTRY_COMPARE_WITH_TIMEOUT(area->property("count").toInt(), 0, kShowMsecs * 20);
    QVERIFY2(clock.elapsed() >= kShowMsecs * 9 / 10, qPrintable(QString::number(clock.elapsed())));
}

// The border and mark follow the type; the restriction-zone categories colour the area.
// The vehicle's texts come escaped with line breaks: shown as text, never as markup.
void MessageAreaTest::typesAndCategories()
{
    QQuickItem* area = _area();
    area->setProperty("showMsecs", 60000);
    OrvPalette pal;
    QQuickItem* panel = _named(QStringLiteral("shownMessage"));
    struct Case { int type; int category; QColor border; QColor fill; };
    const QList<Case> cases = {
        { 3, 0, pal.colorRed(), pal.windowShade() },
        { 2, 0, pal.colorOrange(), pal.windowShade() },
        { 1, 0, pal.colorGreen(), pal.windowShade() },
        { 2, 1, pal.colorOrange(), QColor(QStringLiteral("orange")) },
        { 3, 2, pal.colorRed(), QColor(QStringLiteral("#C46210")) },
    };
    QQuickItem* text = _named(QStringLiteral("messageText"));
    qreal oneLine = 0;
    for (const Case& c : cases) {
        _add(QStringLiteral("Type %1, category %2").arg(c.type).arg(c.category), c.type, c.category);
        oneLine = text->property("contentHeight").toReal();
        QCOMPARE(panel->property("border").value<QObject*>()->property("color").value<QColor>(), c.border);
        QCOMPARE(panel->property("color").value<QColor>(), c.fill);
        _picture(QStringLiteral("message-area-type%1-category%2").arg(c.type).arg(c.category));
        _step(QStringLiteral("close"));
    }

    // A PX4 refusal as the vehicle's events give it: its reason on a line of its own.
    _add(QStringLiteral("Switching to mode 'Position' is currently not possible<br/>No valid global position estimate"), 3);
    _add(QStringLiteral("Battery &lt;low&gt;"), 2);
    _add(QStringLiteral("Battery &lt;low&gt;"), 2);
    // Two lines: the text and the reason.
    QVERIFY2(text->property("contentHeight").toReal() > oneLine * 1.5,
             qPrintable(QStringLiteral("%1 against %2").arg(text->property("contentHeight").toReal()).arg(oneLine)));
    _picture(QStringLiteral("message-area-refusal"));
    _step(QStringLiteral("close"));
    QCOMPARE(area->property("shownRepeats").toInt(), 2);
    _picture(QStringLiteral("message-area-repeats"));
}

QTEST_MAIN(MessageAreaTest)
#include "MessageAreaTest.moc"
