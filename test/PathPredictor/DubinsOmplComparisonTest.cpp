// Dubins path lengths against a second, independent implementation (OMPL's Dubins
// state space) for a table of random pose pairs, and the geometry of every chosen word.

#include <cmath>
#include <random>

#include <ompl/base/spaces/DubinsStateSpace.h>

#include <QtTest/QtTest>

#include "PathPredictor/DubinsPathPredictor.h"

class DubinsOmplComparisonTest : public QObject
{
    Q_OBJECT

private slots:
    void lengthsMatch_data();
    void lengthsMatch();
};

void DubinsOmplComparisonTest::lengthsMatch_data()
{
    QTest::addColumn<double>("radius");
    QTest::addColumn<QVector<double>>("pose");   // x0, y0, theta0, x1, y1, theta1

    // the hand-picked cases: a straight leg, a reversal closer than two radii, a
    // reversal farther than four, coincident positions
    QTest::newRow("straight") << 18.0 << QVector<double>{0, 0, 0, 100, 0, 0};
    QTest::newRow("close reversal") << 18.0 << QVector<double>{0, 0, 0, 10, 0, M_PI};
    QTest::newRow("far reversal") << 18.0 << QVector<double>{0, 0, 0, 200, 0, M_PI};
    QTest::newRow("turn on the spot") << 18.0 << QVector<double>{0, 0, 0, 0, 0, M_PI / 2};
    QTest::newRow("side step") << 18.0 << QVector<double>{0, 0, M_PI / 2, 20, 0, M_PI / 2};

    std::mt19937 generator(20261228);
    std::uniform_real_distribution<double> position(-150.0, 150.0);
    std::uniform_real_distribution<double> heading(-M_PI, M_PI);
    std::uniform_real_distribution<double> radius(5.0, 60.0);
    for (int i = 0; i < 300; i++) {
        const double r = i < 150 ? 18.0 : radius(generator);
        const QVector<double> pose{position(generator), position(generator), heading(generator),
                                   position(generator), position(generator), heading(generator)};
        QTest::newRow(qPrintable(QString("random %1").arg(i))) << r << pose;
    }
}

void DubinsOmplComparisonTest::lengthsMatch()
{
    QFETCH(double, radius);
    QFETCH(QVector<double>, pose);

    DubinsPathPredictor predictor;
    predictor._radius = radius;
    const Dubins::Pose start(pose[0], pose[1], pose[2]);
    const Dubins::Pose end(pose[3], pose[4], pose[5]);
    const Dubins::Word word = predictor._dubinsPathBtwWaypointPair(start, end);
    QCOMPARE(word.size(), size_t(3));
    const double length = DubinsPathPredictor::_calculateTotalLength(word);

    ompl::base::DubinsStateSpace space(radius);
    ompl::base::State* a = space.allocState();
    ompl::base::State* b = space.allocState();
    a->as<ompl::base::SE2StateSpace::StateType>()->setXY(pose[0], pose[1]);
    a->as<ompl::base::SE2StateSpace::StateType>()->setYaw(pose[2]);
    b->as<ompl::base::SE2StateSpace::StateType>()->setXY(pose[3], pose[4]);
    b->as<ompl::base::SE2StateSpace::StateType>()->setYaw(pose[5]);
    const double reference = space.distance(a, b);
    space.freeState(a);
    space.freeState(b);

    QVERIFY2(std::fabs(length - reference) < 1e-6 * std::max(1.0, reference),
             qPrintable(QString("%1 against %2").arg(length, 0, 'f', 9).arg(reference, 0, 'f', 9)));

    // the pieces join: the word starts at the start pose, each arc's swept angle takes
    // it from its start to its end, and the word ends at the end pose
    QVERIFY(std::hypot(word.front()->getStart().x - start.x, word.front()->getStart().y - start.y) < 1e-9);
    QVERIFY(std::hypot(word.back()->getEnd().x - end.x, word.back()->getEnd().y - end.y) < 1e-9);
    for (size_t i = 0; i < word.size(); i++) {
        if (i > 0) {
            QVERIFY(std::hypot(word[i]->getStart().x - word[i - 1]->getEnd().x, word[i]->getStart().y - word[i - 1]->getEnd().y) < 1e-6);
        }
        if (const Dubins::Curve* curve = dynamic_cast<const Dubins::Curve*>(word[i].get())) {
            const double a0 = std::atan2(curve->start.y - curve->center.y, curve->start.x - curve->center.x);
            const double a1 = curve->type == LEFT ? a0 + curve->arcAngle : a0 - curve->arcAngle;
            const double x = curve->center.x + radius * std::cos(a1);
            const double y = curve->center.y + radius * std::sin(a1);
            QVERIFY2(std::hypot(x - curve->end.x, y - curve->end.y) < 1e-6, "the arc ends where its angle says");
        }
    }
}

QTEST_GUILESS_MAIN(DubinsOmplComparisonTest)
#include "DubinsOmplComparisonTest.moc"
