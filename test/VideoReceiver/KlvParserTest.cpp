/*
 * Feeds packets to KlvParser byte by byte and checks the records that come out: at which byte they
 * appear, their key, length and value, and the linked tree of items inside them. Most packets are
 * ulKey() followed by a hand-written tail of length and items, driven through feed(). A parser
 * given two kinds of key uses the second for the items within a value; given one, it leaves the
 * value whole. Each test builds its own parser, so no state passes between tests.
 */
#include <QtTest>

#include <stdexcept>

#include "KlvParser.h"

class KlvParserTest : public QObject
{
    Q_OBJECT

private:
    // Returns the records in the order they were completed. `lastIndex` receives the index of the
    // byte that completed the last one and is left alone when there is none, so callers start it
    // at -1.
    static std::vector<std::shared_ptr<KLV>> feed(KlvParser& parser, const KlvBytes& bytes, int* lastIndex = nullptr)
    {
        std::vector<std::shared_ptr<KLV>> records;
        for (size_t i = 0; i < bytes.size(); ++i) {
            // parseByte returns null until a byte completes a record.
            if (auto record = parser.parseByte(bytes[i])) {
                records.push_back(record);
                if (lastIndex) {
                    *lastIndex = static_cast<int>(i);
                }
            }
        }
        return records;
    }

    static const KlvBytes& ulKey()
    {
        // Built once and returned by reference, so begin() and end() taken from two calls belong
        // to the same container.
        static const KlvBytes key = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x0B, 0x01, 0x01,
                                     0x0E, 0x01, 0x03, 0x01, 0x01, 0x00, 0x00, 0x00};
        return key;
    }

private slots:
    void localSetAfterGarbage()
    {
        KlvParser parser({KlvParser::UniversalLabelKey, KlvParser::BerOidKey});
        // Two stray bytes that begin no key: the parser has to skip them and still find the label.
        KlvBytes bytes = {0x11, 0x22};
        bytes.insert(bytes.end(), ulKey().begin(), ulKey().end());
        // The length 7 covers two items: 02 01 AA (3 bytes) and 41 02 00 01 (4 bytes).
        const KlvBytes tail = {0x07, 0x02, 0x01, 0xAA, 0x41, 0x02, 0x00, 0x01};
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        int last = -1;
        const auto records = feed(parser, bytes, &last);
        QCOMPARE(records.size(), size_t(1));
        // The record is due on the packet's very last byte, without waiting for the next packet to
        // begin.
        QCOMPARE(last, int(bytes.size()) - 1);
        const KLV& top = *records[0];
        QCOMPARE(top.key, ulKey());
        QCOMPARE(top.value.size(), size_t(7));
        QVERIFY(top.parent == nullptr);
        const KLV* first = top.firstChild.get();
        QVERIFY(first);
        QCOMPARE(first->key, KlvBytes({0x02}));
        QCOMPARE(first->length, uint64_t(1));
        QCOMPARE(first->value, KlvBytes({0xAA}));
        const KLV* second = first->nextSibling.get();
        QVERIFY(second);
        QCOMPARE(second->key, KlvBytes({0x41}));
        QCOMPARE(second->length, uint64_t(2));
        QCOMPARE(second->value, KlvBytes({0x00, 0x01}));
        QVERIFY(second->prevSibling == first);
        QVERIFY(first->prevSibling == nullptr);
        QVERIFY(second->nextSibling == nullptr);
        QVERIFY(first->parent == &top);
        QVERIFY(second->parent == &top);
    }

    void lengthForms_data()
    {
        QTest::addColumn<QByteArray>("length");
        QTest::addColumn<int>("valueBytes");
        // 0x82 says that two length bytes follow: 01 00 is 1 * 256 + 0 = 256. Likewise 81 00 is a
        // one-byte length of 0, while a first byte below 0x80 is the length itself.
        QTest::newRow("long 256") << QByteArray::fromHex("820100") << 256;
        QTest::newRow("long empty") << QByteArray::fromHex("8100") << 0;
        QTest::newRow("short empty") << QByteArray::fromHex("00") << 0;
        QTest::newRow("short 5") << QByteArray::fromHex("05") << 5;
    }

    void lengthForms()
    {
        QFETCH(QByteArray, length);
        QFETCH(int, valueBytes);
        KlvParser parser({KlvParser::UniversalLabelKey, KlvParser::BerOidKey});
        KlvBytes bytes = ulKey();
        bytes.insert(bytes.end(), length.begin(), length.end());
        // Values made of BER-OID items of one key byte and an empty length.
        for (int i = 0; i < valueBytes; ++i) {
            // For 5 bytes this gives 05 00 05 00 05: the last key has no length after it, yet the
            // record must still report all 5 bytes.
            bytes.push_back(i % 2 == 0 ? 0x05 : 0x00);
        }
        int last = -1;
        auto records = feed(parser, bytes, &last);
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(last, int(bytes.size()) - 1);
        QCOMPARE(records[0]->value.size(), size_t(valueBytes));
        QCOMPARE(records[0]->length, uint64_t(valueBytes));
        if (valueBytes == 0) {
            QVERIFY(!records[0]->firstChild);
            // A record without a value serialises to nothing at all, not to its key and a zero
            // length.
            QVERIFY(records[0]->toBytes().empty());
        }
        // The parser is ready for the next packet at once.
        records = feed(parser, ulKey());
        // The key alone yields no record. The parser keeps its state between the two feed calls,
        // and the next two bytes, length 1 and value 7F, complete the packet.
        QVERIFY(records.empty());
        records = feed(parser, {0x01, 0x7F});
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(records[0]->value, KlvBytes({0x7F}));
    }

    void oneByteKeysParseNoChildren()
    {
        KlvParser parser({KlvParser::OneByteKey});
        int last = -1;
        const auto records = feed(parser, {0x05, 0x02, 0xAB, 0xCD}, &last);
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(last, 3);
        QCOMPARE(records[0]->key, KlvBytes({0x05}));
        QCOMPARE(records[0]->value, KlvBytes({0xAB, 0xCD}));
        QVERIFY(!records[0]->firstChild);
        // toBytes() gives back key, length and value just as they were fed.
        QCOMPARE(records[0]->toBytes(), KlvBytes({0x05, 0x02, 0xAB, 0xCD}));
    }

    void cutChildIsDropped()
    {
        KlvParser parser({KlvParser::UniversalLabelKey, KlvParser::BerOidKey});
        KlvBytes bytes = ulKey();
        // Two whole items, then one announcing 4 bytes with only 1 left in the value.
        const KlvBytes tail = {0x09, 0x02, 0x01, 0xAA, 0x03, 0x01, 0xBB, 0x10, 0x04, 0xCC};
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        const auto records = feed(parser, bytes);
        QCOMPARE(records.size(), size_t(1));
        int children = 0;
        for (const KLV* child = records[0]->firstChild.get(); child; child = child->nextSibling.get()) {
            ++children;
        }
        // The outer length 9 counts the cut item's three bytes as well, so the packet is whole and
        // only that item is lost.
        QCOMPARE(children, 2);
    }

    void universalLabelCheck_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isKey");
        const QByteArray key = QByteArray::fromHex("060E2B34020B01010E01030101000000");
        QTest::newRow("label") << key << true;
        QTest::newRow("15 bytes") << key.left(15) << false;
        QTest::newRow("17 bytes") << (key + QByteArray(1, '\0')) << false;
        // 2 + 14 = 16 bytes, the right size, but the label starts at the third byte.
        QTest::newRow("header later") << (QByteArray(2, '\x01') + key.left(14)) << false;
    }

    void universalLabelCheck()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isKey);
        QCOMPARE(KlvParser::checkIfContainsKlvKey(KlvBytes(bytes.begin(), bytes.end())), isKey);
    }

    void mismatchedLengthFieldThrows()
    {
        try {
            // 0x82 announces two length bytes and only one follows, so the constructor must throw
            // before QFAIL is reached.
            KLV record({0x01}, {0x82, 0x01}, {0x00});
            QFAIL("no exception");
        } catch (const std::invalid_argument& error) {
            QCOMPARE(QString(error.what()), QString("len argument encoded length 2 did not match actual length 1"));
        }
        const KLV good({0x01}, {0x82, 0x01, 0x00}, KlvBytes(256, 0));
        QCOMPARE(good.length, uint64_t(256));
        // Counts the bytes after the leading 0x82, so 2 and not 3.
        QCOMPARE(good.lengthOfLength, uint64_t(2));
    }

    void indexKeepsLastOfOneKey()
    {
        KlvParser parser({KlvParser::UniversalLabelKey, KlvParser::BerOidKey});
        KlvBytes bytes = ulKey();
        const KlvBytes tail = {0x06, 0x10, 0x01, 0x01, 0x10, 0x01, 0x02};
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        const auto records = feed(parser, bytes);
        QCOMPARE(records.size(), size_t(1));
        const KlvMap map = records[0]->indexToMap();
        // Two entries: the packet's own key and 0x10, where the second item (value 02) has
        // replaced the first (value 01).
        QCOMPARE(map.size(), size_t(2));
        QCOMPARE(map.at(KlvBytes({0x10})).value, KlvBytes({0x02}));
        QVERIFY(map.count(ulKey()) == 1);
    }

    void randomBytesStayInBounds()
    {
        // Garbage of any shape neither crashes nor produces records that claim more than they hold.
        quint32 seed = 12345;
        for (int round = 0; round < 200; ++round) {
            KlvParser parser({KlvParser::UniversalLabelKey, KlvParser::BerOidKey});
            // A valid label in front takes the garbage on to the length and item parsing instead
            // of leaving it in the search for a key.
            KlvBytes bytes = ulKey();
            for (int i = 0; i < 300; ++i) {
                // A linear congruential generator, wrapping modulo 2^32 as unsigned arithmetic
                // does. The fixed seed repeats the same bytes in every run, so a failure can be
                // reproduced, and it runs on across rounds so that their bytes differ. Bits 16 to
                // 23 are used because the low bits of such a generator repeat after short periods.
                seed = seed * 1103515245u + 12345u;
                bytes.push_back(static_cast<uint8_t>(seed >> 16));
            }
            for (const auto& record : feed(parser, bytes)) {
                QVERIFY(record->value.size() <= bytes.size());
                for (const KLV* child = record->firstChild.get(); child; child = child->nextSibling.get()) {
                    QCOMPARE(child->value.size(), size_t(child->length));
                }
            }
        }
    }
};

QTEST_APPLESS_MAIN(KlvParserTest)
#include "KlvParserTest.moc"
