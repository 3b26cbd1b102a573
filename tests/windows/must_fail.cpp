#include <QTest>

// A suite that fails on purpose: the Windows test run shows that a failing suite is seen to fail there.
class MustFail : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unequal_values() { QCOMPARE(1 + 1, 3); }
};

QTEST_GUILESS_MAIN(MustFail)
#include "must_fail.moc"
