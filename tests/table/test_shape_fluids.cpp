// The shape library against python3-fluids' TANK, an implementation of its own: the volumes that
// fluids_volumes.py wrote for random tanks at random levels, within a millionth of the full volume.

#include "table/tank_shape.h"

#include <QFile>
#include <QTest>

#include <cmath>
#include <map>

namespace {

// The tolerance is relative: a gap is divided by the full volume before it is compared with this.
constexpr double kAgreement = 1e-6; // of the full volume

// Each Sample keeps the source line so that a failure message can show which sample failed.
struct Sample {
    TankShape shape;
    double level = 0;
    double litres = 0;
    double full = 0;
    QString line;
};

// Any word other than "vertical" or "horizontal" is read as a sphere.
ShapeKind kind_of(const QString& word) {
    return word == u"vertical"_qs ? ShapeKind::Vertical
                                  : (word == u"horizontal"_qs ? ShapeKind::Horizontal : ShapeKind::Sphere);
}

// An unknown head word makes map::at throw std::out_of_range, which stops the suite.
HeadKind head_of(const QString& word) {
    const std::map<QString, HeadKind> heads{{u"flat"_qs, HeadKind::Flat},
                                            {u"conical"_qs, HeadKind::Conical},
                                            {u"ellipsoidal"_qs, HeadKind::Ellipsoidal},
                                            {u"hemispherical"_qs, HeadKind::Hemispherical},
                                            {u"torispherical"_qs, HeadKind::Torispherical}};
    return heads.at(word);
}

// The samples of the file, by "kind head".
std::map<QString, std::vector<Sample>> read_samples() {
    // TANKDEF_FLUIDS_VOLUMES is the file path the build provides. An unreadable file gives an
    // empty map, and initTestCase fails on that.
    QFile file(QStringLiteral(TANKDEF_FLUIDS_VOLUMES));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::map<QString, std::vector<Sample>> samples;
    while (!file.atEnd()) {
        const QString line = QString::fromLatin1(file.readLine()).trimmed();
        const QStringList f = line.split(u'\t');
        // Only lines with exactly ten tab-separated fields are samples. Any other line is skipped.
        if (f.size() != 10)
            continue;
        Sample sample;
        sample.line = line;
        sample.shape.kind = kind_of(f[0]);
        sample.shape.head.kind = head_of(f[1]);
        sample.shape.diameter = f[2].toDouble();
        // Field 3 is the height of a vertical tank and the length of every other kind, spheres
        // included.
        if (sample.shape.kind == ShapeKind::Vertical)
            sample.shape.height = f[3].toDouble();
        else
            sample.shape.length = f[3].toDouble();
        sample.shape.head.depth = f[4].toDouble();
        sample.shape.head.dish_radius = f[5].toDouble();
        sample.shape.head.knuckle_radius = f[6].toDouble();
        sample.level = f[7].toDouble();
        sample.litres = f[8].toDouble();
        sample.full = f[9].toDouble();
        // Samples are grouped under "kind head", for example "horizontal conical".
        samples[f[0] + u' ' + f[1]].push_back(sample);
    }
    return samples;
}

} // namespace

class TestShapeFluids : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        m_samples = read_samples();
        QVERIFY2(!m_samples.empty(),
                 "no volumes in " TANKDEF_FLUIDS_VOLUMES " (the shape_fluids_volumes test writes them)");
    }

    void agrees_with_fluids_data() {
        QTest::addColumn<QString>("shape");
        for (const char* kind : {"vertical", "horizontal"})
            for (const char* head : {"flat", "conical", "ellipsoidal", "hemispherical", "torispherical"})
                QTest::addRow("%s %s", kind, head)
                    << QStringLiteral("%1 %2").arg(QLatin1String(kind), QLatin1String(head));
        // The sphere samples have to carry the head word "flat" for this key to find them.
        QTest::newRow("sphere") << u"sphere flat"_qs;
    }
    void agrees_with_fluids() {
        QFETCH(QString, shape);
        // If the file has no such group, operator[] inserts an empty vector, and the size check
        // below fails on it.
        const std::vector<Sample>& samples = m_samples[shape];
        // A few hundred geometries of every shape, each at a few levels.
        QVERIFY2(samples.size() >= 300, qPrintable(QString::number(samples.size())));
        double worst = 0;
        QString worst_line;
        for (const Sample& sample : samples) {
            QCOMPARE(check_shape(sample.shape), ShapeFault::None);
            const double full = full_volume(sample.shape);
            // The full volume must match the file's value to within a millionth of that value.
            QVERIFY2(std::abs(full - sample.full) <= kAgreement * sample.full, qPrintable(sample.line));
            // The gap at a level is divided by the computed full volume, so one limit serves tanks
            // of every size.
            const double gap = std::abs(shape_volume(sample.shape, sample.level) - sample.litres) / full;
            if (gap > worst) {
                worst = gap;
                worst_line = sample.line;
            }
        }
        qInfo("%zu levels, the widest gap %.3g of the full volume", samples.size(), worst);
        // Only the widest gap decides the result, and its source line is named in the failure
        // message.
        QVERIFY2(worst <= kAgreement,
                 qPrintable(QStringLiteral("%1 of the full volume at: %2").arg(worst).arg(worst_line)));
    }

private:
    std::map<QString, std::vector<Sample>> m_samples;
};

QTEST_APPLESS_MAIN(TestShapeFluids)
#include "test_shape_fluids.moc"
