#pragma once

// Seeded scenarios run one after the other: which failed, and what they drew all together.

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QStringList>

struct ScenarioSeeds {
    QStringList         failed;     // "seed n: what failed"
    QHash<QString, int> seen;       // the events drawn, by kind

    // Runs the scenarios of seeds first to first + count - 1: runOne(seed, seen) runs one,
    // adds what it drew to seen and says what failed (empty: nothing). Each failure and a
    // summary of the events drawn are logged.
    template <typename RunOne>
    void run(quint32 first, int count, RunOne&& runOne)
    {
        QElapsedTimer clock;
        clock.start();
        for (quint32 seed = first; seed < first + quint32(count); seed++) {
            const QString failure = runOne(seed, seen);
            if (!failure.isEmpty()) {
                failed << QStringLiteral("seed %1: %2").arg(seed).arg(failure);
                qInfo().noquote() << failed.last();
            }
        }
        QStringList drawn;
        for (auto it = seen.constBegin(); it != seen.constEnd(); ++it) {
            drawn << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        }
        drawn.sort();
        qInfo().noquote() << count << "scenarios in" << clock.elapsed() << "ms:" << drawn.join(QStringLiteral(", "));
    }

    // The failures for a test's message: how many, their seeds, the first few whole.
    QString summary(int count, int shown) const
    {
        QStringList seeds;
        for (const QString& failure : failed) {
            seeds << failure.section(QLatin1Char(':'), 0, 0).mid(5);
        }
        return QStringLiteral("%1 of %2 failed (seeds %3):\n").arg(failed.count()).arg(count).arg(seeds.join(QLatin1Char(' ')))
               + failed.mid(0, shown).join(QLatin1Char('\n'));
    }
};
