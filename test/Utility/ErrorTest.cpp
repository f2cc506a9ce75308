/*
 * Pins down the text, nesting and copying of util::Error, the texts made from the guided action
 * codes, and the behaviour of Result, which holds either a value or such an error. chain()
 * supplies the nested error that most of the nesting, streaming and threading checks compare
 * against, while parsePositive() and check() supply Results that succeed or fail depending on
 * their argument. The slots share no state, so each can run alone, and they need no GUI
 * application.
 */
#include "Utility/EnumUtils.h"
#include "Utility/Error.h"
#include "Utility/Result.h"

#include <QMetaEnum>
#include <QTest>
#include <QThread>

#include <memory>
#include <string>

using guided_actions::Error;
using Code = guided_actions::Error::Code;

namespace {

// Builds three levels from the inside out: "Context" takes "Context2", then "Test" takes that
// pair, giving "Test: Context: Context2". Moving the pair must carry its nested context along.
util::Error chain()
{
    util::Error context("Context");
    context.withContext("Context2");
    util::Error error("Test");
    error.withContext(std::move(context));
    return error;
}

// The trailing "next" shows which separator the error leaves behind in the stream. The temporary
// QDebug ends with its statement, so the text is finished before it is returned.
QString streamed(const util::Error& error)
{
    QString out;
    QDebug(&out) << error << "next";
    return out;
}

// Zero passes as a value; the error branch starts at -1. For -3 the text is "negative: -3".
Result<int> parsePositive(int value)
{
    if (value < 0) {
        // The Error is a temporary of this statement; make_unexpected() stores an Error of its
        // own, so nothing refers to the temporary once the function returns.
        return tl::make_unexpected(util::Error("negative").withContext(QString::number(value)));
    }
    return value;
}

Result<void> check(bool ok)
{
    if (!ok) {
        return tl::make_unexpected(util::Error(Code::VehicleIsNull));
    }
    // Empty braces build the success state, as a Result<void> has no value to give.
    return {};
}

} // namespace

// QTest runs each private slot as a test, except those ending in _data, which fill the rows for
// the slot of the same name. The slots from resultValue() on deal with Result, the ones before it
// with the error and its codes.
class ErrorTest : public QObject
{
    Q_OBJECT

private slots:
    void fromLiteral();
    void fromString();
    void copyAndMove();
    void chainText();
    void chainCopiesAreDeep();
    void separatorAlwaysInserted();
    void withContextReplaces();
    void codeText_data();
    void codeText();
    void codeTable();
    void codeWithContext();
    void prettyStringRules_data();
    void prettyStringRules();
    void debugStream();
    void copyToOtherThread();
    void longChain();

    void resultValue();
    void resultError();
    void resultBadAccess();
    void resultVoid();
    void resultHoldsMoveOnlyAndShared();
    void resultAssignment();
};

void ErrorTest::fromLiteral()
{
    const util::Error error("Error message");
    QCOMPARE(error.toString(), QStringLiteral("Error message"));
    QCOMPARE(error.context(), nullptr);

    // The bytes of the literal must be read as UTF-8. A Latin-1 reading would turn each of the two
    // umlauts into two characters and fail the comparison.
    const util::Error utf8("Höhe ungültig");
    QCOMPARE(utf8.toString(), QString::fromUtf8("Höhe ungültig"));
}

void ErrorTest::fromString()
{
    QString text = QStringLiteral("Setting not found");
    const util::Error error(text);
    // Changing the caller's string afterwards must not reach the error, which keeps the text it
    // was built with.
    text.append(" later");
    QCOMPARE(error.toString(), QStringLiteral("Setting not found"));
}

void ErrorTest::copyAndMove()
{
    const util::Error original("Error message");

    const util::Error copy(original);
    QCOMPARE(copy.toString(), QStringLiteral("Error message"));

    // Starts with another text, so an assignment that did nothing would show.
    util::Error assigned("Other message");
    assigned = original;
    QCOMPARE(assigned.toString(), QStringLiteral("Error message"));
    QCOMPARE(original.toString(), QStringLiteral("Error message"));

    util::Error source(original);
    const util::Error moved(std::move(source));
    QCOMPARE(moved.toString(), QStringLiteral("Error message"));

    util::Error source2(original);
    util::Error moveAssigned("Other message");
    moveAssigned = std::move(source2);
    QCOMPARE(moveAssigned.toString(), QStringLiteral("Error message"));

    // A moved-from error may still be assigned to.
    source2 = util::Error("reused");
    QCOMPARE(source2.toString(), QStringLiteral("reused"));

    util::Error self("self");
    // Assigning through a reference to the same object: an assignment that released its own text
    // before reading the source would lose it.
    util::Error& alias = self;
    self = alias;
    QCOMPARE(self.toString(), QStringLiteral("self"));
}

void ErrorTest::chainText()
{
    const util::Error error = chain();
    QCOMPARE(error.toString(), QStringLiteral("Test: Context: Context2"));
    QVERIFY(error.context() != nullptr);
    QCOMPARE(error.context()->toString(), QStringLiteral("Context: Context2"));
    QVERIFY(error.context()->context() != nullptr);
    QCOMPARE(error.context()->context()->toString(), QStringLiteral("Context2"));
    QCOMPARE(error.context()->context()->context(), nullptr);
}

void ErrorTest::chainCopiesAreDeep()
{
    // Held on the heap so that the source can be destroyed before the copies are read again.
    auto original = std::make_unique<util::Error>(chain());

    const util::Error copy(*original);
    util::Error assigned("Different test");
    assigned = *original;

    // Different addresses at both nested levels show that a copy duplicates the whole chain rather
    // than sharing its tail with the source.
    QVERIFY(copy.context() != original->context());
    QVERIFY(copy.context()->context() != original->context()->context());

    // Changing and then releasing the source leaves the copies whole.
    original->withContext("Replaced");
    QCOMPARE(original->toString(), QStringLiteral("Test: Replaced"));
    original.reset();

    // The cast gives both pointers the same type, without which the element type of the braced
    // list could not be deduced.
    for (const util::Error* error : {&copy, static_cast<const util::Error*>(&assigned)}) {
        QCOMPARE(error->toString(), QStringLiteral("Test: Context: Context2"));
        QCOMPARE(error->context()->toString(), QStringLiteral("Context: Context2"));
        QCOMPARE(error->context()->context()->toString(), QStringLiteral("Context2"));
        QCOMPARE(error->context()->context()->context(), nullptr);
    }
}

void ErrorTest::separatorAlwaysInserted()
{
    // The separator goes in whatever the text ends with, so a message that already ends in a colon
    // comes out with two.
    util::Error error("GET request failed for:");
    error.withContext(QStringLiteral("http://127.0.0.1/api/x"));
    QCOMPARE(error.toString(), QStringLiteral("GET request failed for:: http://127.0.0.1/api/x"));

    // QString{} with braces makes this an object; with round brackets the line would declare a
    // function. An empty text with an empty context still gives ": ", so what counts is that a
    // context is there, not that it has text.
    util::Error empty(QString{});
    empty.withContext("");
    QCOMPARE(empty.toString(), QStringLiteral(": "));
}

void ErrorTest::withContextReplaces()
{
    util::Error error = chain();
    util::Error& self = error.withContext("New context");
    // The reference returned is the error itself, which lets a call be chained or passed straight
    // on.
    QCOMPARE(&self, &error);
    QCOMPARE(error.toString(), QStringLiteral("Test: New context"));
    QCOMPARE(error.context()->context(), nullptr);

    // An error given as context keeps its own chain.
    error.withContext(chain());
    QCOMPARE(error.toString(), QStringLiteral("Test: Test: Context: Context2"));

    // Its own copy as context.
    util::Error loop("A");
    // The copy is made before withContext() changes the error, so the result is two levels deep
    // and not a loop.
    loop.withContext(util::Error(loop));
    QCOMPARE(loop.toString(), QStringLiteral("A: A"));
}

void ErrorTest::codeText_data()
{
    // The code travels as a plain int so that rows can also hold numbers without an enumerator,
    // such as 88 and -1; codeText() casts them back.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("VehicleIsNull") << int(Code::VehicleIsNull) << "vehicle is null";
    QTest::newRow("FailedToConnect") << int(Code::FailedToConnect) << "failed to connect";
    QTest::newRow("ValueIsNan") << int(Code::ValueIsNan) << "value is nan";
    QTest::newRow("first") << 0 << "implementation error";
    QTest::newRow("AltitudeFrameRequiresReferenceHeight") << int(Code::AltitudeFrameRequiresReferenceHeight)
                                                          << "altitude frame requires reference height";
    QTest::newRow("spelling kept") << int(Code::AltitudeReferenceHeigtIsNan) << "altitude reference heigt is nan";
    QTest::newRow("to far") << int(Code::GeoActionDistanceToFar) << "geo action distance to far";
    QTest::newRow("last") << 87 << "emergency action in progress";
    QTest::newRow("88 has no key") << 88 << "";
    QTest::newRow("-1 has no key") << -1 << "";
}

void ErrorTest::codeText()
{
    QFETCH(int, code);
    QFETCH(QString, text);

    const util::Error error(static_cast<Code>(code));
    QCOMPARE(error.toString(), text);
    QCOMPARE(enum_utils::toPrettyString(static_cast<Code>(code)), text);
}

// Position and number must agree for each key, so adding a code means changing the count, the
// "last" row of codeText_data() and the row that expects 88 to be without a key.
void ErrorTest::codeTable()
{
    // 88 codes numbered 0..87 without gaps, registered as the enumerator "Code".
    const QMetaObject& meta = guided_actions::Error::staticMetaObject;
    QCOMPARE(QString::fromLatin1(meta.className()), QStringLiteral("guided_actions::Error"));
    const int index = meta.indexOfEnumerator("Code");
    // indexOfEnumerator() gives -1 for a name that is not registered, so this has to hold before
    // the index is used.
    QVERIFY(index >= 0);
    const QMetaEnum metaEnum = meta.enumerator(index);
    QVERIFY(metaEnum.isScoped());
    QCOMPARE(metaEnum.keyCount(), 88);
    for (int i = 0; i < metaEnum.keyCount(); i++) {
        QCOMPARE(metaEnum.value(i), i);
    }
    const QStringList spotChecks = {"ImplementationError", "SliderInvalidSettings", "VehicleBatteryError",
                                    "InvalidApproachSector", "EmergencyActionInProgress"};
    const QList<int> values = {0, 23, 85, 86, 87};
    for (int i = 0; i < spotChecks.count(); i++) {
        // For a number without a key valueToKey() returns null, which becomes an empty string here
        // and fails the comparison instead of crashing.
        QCOMPARE(QString::fromLatin1(metaEnum.valueToKey(values[i])), spotChecks[i]);
    }
}

void ErrorTest::codeWithContext()
{
    util::Error error(Code::VehicleIsNull);
    error.withContext("while arming");
    QCOMPARE(error.toString(), QStringLiteral("vehicle is null: while arming"));

    const util::Error single(Code::SliderInvalidSettings);
    QCOMPARE(single.toString(), QStringLiteral("slider invalid settings"));
    QString out;
    // A noquote() set by the caller is respected, and no space is left after the text.
    QDebug(&out).noquote() << single;
    QCOMPARE(out, QStringLiteral("slider invalid settings"));
}

// A capital starts a new word and what stands before the first capital is dropped. So
// "xyzVehicleIsNull" loses "xyz", "lower" loses everything, and each letter of "GPS" becomes a
// word of its own.
void ErrorTest::prettyStringRules_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("text");

    QTest::newRow("leading lower case dropped") << QByteArray("xyzVehicleIsNull") << "vehicle is null";
    QTest::newRow("capital run") << QByteArray("GPSFix") << "g p s fix";
    QTest::newRow("digits stay in word") << QByteArray("Rtk2Fix") << "rtk2 fix";
    QTest::newRow("no capital") << QByteArray("lower") << "";
    QTest::newRow("empty") << QByteArray("") << "";
}

void ErrorTest::prettyStringRules()
{
    QFETCH(QByteArray, key);
    QFETCH(QString, text);
    QCOMPARE(enum_utils::keyToPrettyString(key.constData()), text);
}

void ErrorTest::debugStream()
{
    QCOMPARE(streamed(chain()), QStringLiteral("\"Test: Context: Context2\"next"));
    // Quotes inside the text are escaped, as QDebug does for a quoted string.
    QCOMPARE(streamed(util::Error("say \"hi\"")), QStringLiteral("\"say \\\"hi\\\"\"next"));

    // The stream stays in no-space mode after the error.
    QString out;
    // "before" is followed by a space because it was written before the error; 1 and 2 come after
    // it and run together as "12".
    QDebug(&out) << "before" << util::Error("x") << 1 << 2;
    QCOMPARE(out, QStringLiteral("before \"x\"12"));
}

void ErrorTest::copyToOtherThread()
{
    util::Error error = chain();
    QString seen;
    // The copy is captured on the calling thread, before the worker starts. The lambda is mutable
    // because withContext() changes that copy.
    std::unique_ptr<QThread> thread(QThread::create([copy = util::Error(error), &seen]() mutable {
        copy.withContext("in worker");
        seen = copy.toString();
    }));
    thread->start();
    // The worker writes to seen by reference, so it must have ended before seen is read below.
    QVERIFY(thread->wait(5000));
    QCOMPARE(seen, QStringLiteral("Test: in worker"));
    QCOMPARE(error.toString(), QStringLiteral("Test: Context: Context2"));
}

void ErrorTest::longChain()
{
    // Built, copied and released without deep recursion.
    util::Error head("0");
    for (int i = 1; i <= 100000; i++) {
        util::Error next(QString::number(i));
        // Each turn puts the whole chain so far under a new error, so the highest number ends up
        // outermost: after three turns the text is "3: 2: 1: 0". At 100001 levels, a copy or
        // destructor that called itself for each level could exhaust the stack.
        next.withContext(std::move(head));
        head = std::move(next);
    }
    const util::Error copy(head);
    QVERIFY(copy.toString().startsWith(QStringLiteral("100000: 99999: ")));
    QVERIFY(copy.toString().endsWith(QStringLiteral(": 1: 0")));
}

void ErrorTest::resultValue()
{
    Result<int> result = parsePositive(5);
    QVERIFY(result.has_value());
    QVERIFY(bool(result));
    QCOMPARE(result.value(), 5);
    QCOMPARE(*result, 5);
    QCOMPARE(result.value_or(-1), 5);

    Result<QString> text = QStringLiteral("abc");
    QCOMPARE(text->size(), 3);
}

void ErrorTest::resultError()
{
    const Result<int> result = parsePositive(-3);
    QVERIFY(!result.has_value());
    QVERIFY(!result);
    QCOMPARE(result.error().toString(), QStringLiteral("negative: -3"));
    QCOMPARE(result.value_or(-1), -1);

    // Passing the error on as a copy.
    const Result<double> passedOn = tl::make_unexpected(result.error());
    // The error type is the same whatever the value type, so an error from a Result<int> can be
    // handed on in a Result<double>.
    QCOMPARE(passedOn.error().toString(), QStringLiteral("negative: -3"));
    const Result<bool> direct = tl::unexpected<util::Error>(util::Error("direct"));
    QCOMPARE(direct.error().toString(), QStringLiteral("direct"));
}

void ErrorTest::resultBadAccess()
{
    const Result<int> result = parsePositive(-3);
    // Without this flag a value() that did not throw would pass unnoticed, as the checks in the
    // handler would just not run.
    bool thrown = false;
    try {
        (void)result.value();
    } catch (const tl::bad_expected_access<util::Error>& e) {
        thrown = true;
        QCOMPARE(e.error().toString(), QStringLiteral("negative: -3"));
        QVERIFY(e.error().context() != result.error().context()); // a copy
    }
    QVERIFY(thrown);

    thrown = false;
    try {
        // There is no value to read, yet value() must still throw. The Result is a temporary that
        // is gone when the handler runs, so the exception has to carry the error itself.
        check(false).value();
    } catch (const tl::bad_expected_access<util::Error>& e) {
        thrown = true;
        QCOMPARE(e.error().toString(), QStringLiteral("vehicle is null"));
    }
    QVERIFY(thrown);
}

void ErrorTest::resultVoid()
{
    const Result<void> ok = check(true);
    QVERIFY(ok.has_value());
    ok.value();
    const Result<void> failed = check(false);
    QVERIFY(!failed);
    QCOMPARE(failed.error().toString(), QStringLiteral("vehicle is null"));

    Result<void> copy = failed;
    QCOMPARE(copy.error().toString(), QStringLiteral("vehicle is null"));
    // Assigning a success over a failure must drop the old error and change the state.
    copy = ok;
    QVERIFY(copy.has_value());
}

void ErrorTest::resultHoldsMoveOnlyAndShared()
{
    Result<std::unique_ptr<std::string>> owned = std::make_unique<std::string>("made");
    QVERIFY(owned);
    // Moving the Result picks the overload of value() that gives its content up; from an lvalue
    // the unique_ptr would have to be copied, which does not compile.
    std::unique_ptr<std::string> taken = std::move(owned).value();
    QCOMPARE(QString::fromStdString(*taken), QStringLiteral("made"));

    const auto shared = std::make_shared<int>(7);
    Result<std::shared_ptr<int>> first = shared;
    const Result<std::shared_ptr<int>> second = first;
    // The three owners are shared, first and second: copying a Result copies the pointer, not the
    // int. The L matches the long that use_count() returns, as QCOMPARE wants equal types.
    QCOMPARE(shared.use_count(), 3L);
    QCOMPARE(**second, 7);

    // An empty optional is still a success: the outer has_value() speaks of the Result, the one
    // behind the arrow of the optional.
    Result<std::optional<int>> optional = std::optional<int>();
    QVERIFY(optional.has_value());
    QVERIFY(!optional->has_value());

    Result<QList<int>> list = QList<int>{1, 2, 3};
    QCOMPARE(list->count(), 3);
}

void ErrorTest::resultAssignment()
{
    Result<int> result = 1;
    result = tl::make_unexpected(util::Error("now failed"));
    QVERIFY(!result);
    QCOMPARE(result.error().toString(), QStringLiteral("now failed"));
    // A plain value assigned over an error turns the Result back into a success.
    result = 4;
    QVERIFY(result);
    QCOMPARE(*result, 4);

    Result<int> moved = std::move(result);
    QCOMPARE(*moved, 4);
}

QTEST_GUILESS_MAIN(ErrorTest)
#include "ErrorTest.moc"
