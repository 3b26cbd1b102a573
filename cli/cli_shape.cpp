/*
 * Turns the shape options of table generate and table compare into a tank shape, a volume unit and
 * a tolerance, then either writes a table file built from the shape's volume curve or checks a
 * table, read from a file or from a controller channel, against that curve. kOptions is the one
 * list that both shape_options (registering options with QCommandLineParser) and shape_arguments
 * (collecting the set ones into a map) walk, so an entry added there is both accepted and read.
 * ShapeReader checks that map for each shape kind, and parse_shape then runs check_shape and turns
 * any fault into a message. Every refusal is thrown as TankdefError; output goes through the
 * ShapeRun's print callbacks when they are set, otherwise to stdout and stderr.
 */
#include "cli/cli_shape.h"

#include "core/constants.h"
#include "core/errors.h"
#include "table/shape_table.h"
#include "table/table_file.h"
#include "table/tank_shape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>
#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Used by ShapeReader::head only for an ellipsoidal head given without --head-depth: a 1800 mm
// diameter gives a 450 mm head.
constexpr double kEllipsoidalDepthPerDiameter = 0.25; // a 2:1 head, when no depth is given

// One command-line option: a null value makes it a flag without a value, which shape_arguments
// stores as an empty string.
struct OptionText {
    const char* name;
    const char* value; // nullptr for none
    const char* help;
};

const OptionText kOptions[] = {
    {"shape", "kind", "vertical, horizontal, sphere or rectangular (table generate, compare)."},
    {"diameter", "mm", "The tank's diameter."},
    {"height", "mm", "The vertical tank's straight wall, or the box's height."},
    {"length", "mm", "The horizontal tank's cylinder without its heads, or the box's length."},
    {"width", "mm", "The box's width."},
    {"bottom", "kind",
     "The vertical tank's bottom: flat, conical, ellipsoidal, hemispherical, torispherical, asme-fd, "
     "din28011 or din28013."},
    {"heads", "kind", "Both heads of the horizontal tank, as --bottom."},
    {"head-depth", "mm", "A conical or ellipsoidal head's depth (ellipsoidal: a quarter of the diameter)."},
    {"dish-radius", "mm", "A torispherical head's dish radius."},
    {"knuckle-radius", "mm", "A torispherical head's knuckle radius."},
    {"unit", "unit", "litres (default) or decalitres: the table's volumes."},
    {"step", "mm", "A row every so many millimetres (table generate)."},
    {"tolerance", "units",
     "Interpolation within this of the true volume (generate); a row's deviation "
     "allowed (compare). Default 1."},
    {"channel", "n", "Compare the table of this channel, read from the controller (table compare)."},
};

// Converts to the local 8-bit encoding and flushes at once, so text written here and messages on
// stderr come out in the order they were emitted.
void print_out(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

void print_err(const QString& text) {
    // Each error line is prefixed with the program name and ends with its own newline.
    std::fprintf(stderr, "tankdef-cli: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// A print_json callback on the run takes the object as it is; without one the object is written as
// indented JSON to stdout.
void emit_json(const ShapeRun& run, const QJsonObject& object) {
    if (run.print_json)
        run.print_json(object);
    else
        print_out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)));
}

void emit_out(const ShapeRun& run, const QString& text) {
    if (run.print_out)
        run.print_out(text);
    else
        print_out(text);
}

void emit_error(const ShapeRun& run, const QString& text) {
    if (run.print_error)
        run.print_error(text);
    else
        print_err(text);
}

// Any unit other than Decalitres is shown as litres, here and in unit_name.
QString unit_symbol(VolumeUnit unit) {
    return unit == VolumeUnit::Decalitres ? u"daL"_s : u"L"_s;
}

QString unit_name(VolumeUnit unit) {
    return unit == VolumeUnit::Decalitres ? u"decalitres"_s : u"litres"_s;
}

QString number(double value, int decimals = 2) {
    return QString::number(value, 'f', decimals);
}

// Zero and positive values get a leading plus; negative ones already carry the minus from
// QString::number, so 1.5 gives "+1.50" and -0.25 gives "-0.25".
QString signed_number(double value, int decimals = 2) {
    return (value >= 0 ? u"+"_s : QString()) + number(value, decimals);
}

// Reads the geometry options from its own copy of the option map; each check throws TankdefError
// naming the offending option.
class ShapeReader {
public:
    explicit ShapeReader(const ShapeArguments& arguments) : m_values(arguments.values) {}

    bool has(const QString& name) const { return m_values.contains(name); }

    // Parses with the C locale so the decimal separator is always a point, whatever the user's
    // locale. Non-numbers, infinities, NaN and negatives are refused; zero passes here. A missing
    // option reads as an empty string and fails to parse, so callers test has() first.
    double millimetres(const QString& name) const {
        bool ok = false;
        const double value = QLocale::c().toDouble(m_values.value(name), &ok);
        if (!ok || !std::isfinite(value) || value < 0)
            throw TankdefError(u"--%1 takes a number of millimetres, as in 1500 or 1500.5"_s.arg(name));
        return value;
    }

    // An absent option is reported with the tank kind; a present but malformed one gets the
    // message from millimetres.
    double required(const QString& name, const QString& kind) const {
        if (!has(name))
            throw TankdefError(u"a %1 tank needs --%2"_s.arg(kind, name));
        return millimetres(name);
    }

    // Only the nine geometry options are checked, so --unit, --step, --tolerance and --channel
    // always pass through here untouched.
    void refuse_others(const QStringList& allowed, const QString& kind) const {
        for (const QString& name : {u"diameter"_s, u"height"_s, u"length"_s, u"width"_s, u"bottom"_s,
                                    u"heads"_s, u"head-depth"_s, u"dish-radius"_s, u"knuckle-radius"_s})
            if (has(name) && !allowed.contains(name))
                throw TankdefError(u"--%1 does not apply to a %2 tank"_s.arg(name, kind));
    }

    // A head option that is not given defaults to flat. Besides the five plain kinds, a name
    // matching an entry of kTorisphericalStandards yields a torispherical head whose radii are
    // that standard's dish and knuckle factors times the diameter.
    HeadShape head(const QString& option, double diameter) const {
        HeadShape head;
        const QString name = m_values.value(option, u"flat"_s);
        bool standard = false;
        if (name == u"flat"_s) {
            head.kind = HeadKind::Flat;
        } else if (name == u"conical"_s) {
            head.kind = HeadKind::Conical;
        } else if (name == u"ellipsoidal"_s) {
            head.kind = HeadKind::Ellipsoidal;
        } else if (name == u"hemispherical"_s) {
            head.kind = HeadKind::Hemispherical;
        } else if (name == u"torispherical"_s) {
            head.kind = HeadKind::Torispherical;
        } else {
            for (const TorisphericalStandard& named : kTorisphericalStandards) {
                if (name == QLatin1String(named.name)) {
                    // The standard fixes both radii from the diameter, so the depth stays 0 and
                    // standard is set to stop the user's radii from being taken below.
                    head = {HeadKind::Torispherical, 0, named.dish * diameter, named.knuckle * diameter};
                    standard = true;
                }
            }
            if (!standard)
                throw TankdefError(u"--%1 takes flat, conical, ellipsoidal, hemispherical, torispherical, "
                                   u"asme-fd, din28011 or din28013, not \"%2\""_s.arg(option, name));
        }
        // A named standard counts as torispherical yet takes no radii, so --dish-radius with
        // din28011 is refused with the standard's name in the message.
        const bool takes_depth = head.kind == HeadKind::Conical || head.kind == HeadKind::Ellipsoidal;
        const bool takes_radii = head.kind == HeadKind::Torispherical && !standard;
        // --head-depth is refused for flat, hemispherical and torispherical heads rather than
        // silently ignored.
        if (has(u"head-depth"_s) && !takes_depth)
            throw TankdefError(u"--head-depth applies to a conical or ellipsoidal %1 only"_s.arg(option));
        for (const QString& radius : {u"dish-radius"_s, u"knuckle-radius"_s})
            if (has(radius) && !takes_radii)
                throw TankdefError(u"--%1 applies to --%2 torispherical only (%3 sets its own)"_s.arg(
                    radius, option, standard ? name : u"this head"_s));
        // A conical head has no default depth and must be given one; an ellipsoidal head falls
        // back to a quarter of the diameter.
        if (takes_depth) {
            if (has(u"head-depth"_s))
                head.depth = millimetres(u"head-depth"_s);
            else if (head.kind == HeadKind::Ellipsoidal)
                head.depth = kEllipsoidalDepthPerDiameter * diameter;
            else
                throw TankdefError(u"a conical %1 needs --head-depth"_s.arg(option));
        }
        // Both radii must be given together; whether they fit the diameter is left to check_shape
        // and reported through fault_text.
        if (takes_radii) {
            if (!has(u"dish-radius"_s) || !has(u"knuckle-radius"_s))
                throw TankdefError(u"a torispherical %1 needs --dish-radius and --knuckle-radius (or name a "
                                   u"standard: asme-fd, din28011, din28013)"_s.arg(option));
            head.dish_radius = millimetres(u"dish-radius"_s);
            head.knuckle_radius = millimetres(u"knuckle-radius"_s);
        }
        return head;
    }

private:
    // Option name to value, holding only the options the user set.
    QMap<QString, QString> m_values;
};

// Maps the fault found by check_shape to a message. For DishRadius it shows half the diameter to
// one decimal, so a 1500 mm tank reads "750.0 mm"; TooTall shows the shape's top and the value
// that ends a table. The final return covers values outside the listed cases.
QString fault_text(ShapeFault fault, const TankShape& shape) {
    switch (fault) {
    case ShapeFault::None:
        return {};
    case ShapeFault::Diameter:
        return u"--diameter must be above 0 mm"_s;
    case ShapeFault::Height:
        return u"--height must be above 0 mm"_s;
    case ShapeFault::Length:
        return u"--length must be above 0 mm"_s;
    case ShapeFault::Width:
        return u"--width must be above 0 mm"_s;
    case ShapeFault::HeadDepth:
        return u"--head-depth must be above 0 mm"_s;
    case ShapeFault::DishRadius:
        return u"--dish-radius must be at least half the diameter, %1 mm"_s.arg(
            number(shape.diameter / 2, 1));
    case ShapeFault::KnuckleRadius:
        return u"--knuckle-radius must be above 0 mm, at most half the diameter and below the dish radius"_s;
    case ShapeFault::TooShort:
        return u"the tank is under 1 mm tall; a table needs two levels at least"_s;
    case ShapeFault::TooTall:
        return u"the tank's top, %1 mm, reaches %2, the value that ends a table"_s
            .arg(number(shape_top(shape), 1))
            .arg(limits::kTableEndValue);
    }
    return {};
}

// Steps run in a fixed order: --shape must be present, options foreign to the kind are refused
// before required ones are read, so a stray --width on a vertical tank is reported before a
// missing --height. Spheres are called "spherical" in messages, and a rectangular box has no head.
// The finished shape passes check_shape before it is returned.
TankShape parse_shape(const ShapeArguments& arguments) {
    const ShapeReader reader(arguments);
    if (!reader.has(u"shape"_s))
        throw TankdefError(
            u"table generate and compare need --shape vertical|horizontal|sphere|rectangular"_s);
    const QString kind = arguments.values.value(u"shape"_s);
    TankShape shape;
    if (kind == u"vertical"_s) {
        reader.refuse_others(
            {u"diameter"_s, u"height"_s, u"bottom"_s, u"head-depth"_s, u"dish-radius"_s, u"knuckle-radius"_s},
            kind);
        shape.kind = ShapeKind::Vertical;
        shape.diameter = reader.required(u"diameter"_s, kind);
        shape.height = reader.required(u"height"_s, kind);
        shape.head = reader.head(u"bottom"_s, shape.diameter);
    } else if (kind == u"horizontal"_s) {
        reader.refuse_others(
            {u"diameter"_s, u"length"_s, u"heads"_s, u"head-depth"_s, u"dish-radius"_s, u"knuckle-radius"_s},
            kind);
        shape.kind = ShapeKind::Horizontal;
        shape.diameter = reader.required(u"diameter"_s, kind);
        shape.length = reader.required(u"length"_s, kind);
        shape.head = reader.head(u"heads"_s, shape.diameter);
    } else if (kind == u"sphere"_s) {
        reader.refuse_others({u"diameter"_s}, u"spherical"_s);
        shape.kind = ShapeKind::Sphere;
        shape.diameter = reader.required(u"diameter"_s, u"spherical"_s);
    } else if (kind == u"rectangular"_s) {
        reader.refuse_others({u"width"_s, u"length"_s, u"height"_s}, kind);
        shape.kind = ShapeKind::Rectangular;
        shape.width = reader.required(u"width"_s, kind);
        shape.length = reader.required(u"length"_s, kind);
        shape.height = reader.required(u"height"_s, kind);
    } else {
        throw TankdefError(
            u"--shape takes vertical, horizontal, sphere or rectangular, not \"%1\""_s.arg(kind));
    }
    const ShapeFault fault = check_shape(shape);
    if (fault != ShapeFault::None)
        throw TankdefError(fault_text(fault, shape));
    return shape;
}

// Absent --unit means litres; only the exact lowercase names are accepted.
VolumeUnit parse_unit(const ShapeArguments& arguments) {
    const QString unit = arguments.values.value(u"unit"_s, u"litres"_s);
    if (unit == u"litres"_s)
        return VolumeUnit::Litres;
    if (unit == u"decalitres"_s)
        return VolumeUnit::Decalitres;
    throw TankdefError(u"--unit takes litres or decalitres, not \"%1\""_s.arg(unit));
}

// Absent --tolerance gives kDefaultTolerance; unlike millimetres, zero is refused here as well as
// negatives.
double parse_tolerance(const ShapeArguments& arguments) {
    if (!arguments.values.contains(u"tolerance"_s))
        return kDefaultTolerance;
    bool ok = false;
    const double tolerance = QLocale::c().toDouble(arguments.values.value(u"tolerance"_s), &ok);
    if (!ok || !std::isfinite(tolerance) || tolerance <= 0)
        throw TankdefError(u"--tolerance takes a number of units above 0, as in 1 or 0.75"_s);
    return tolerance;
}

// Refuses an option that belongs to the other table action, naming that action.
void refuse_option(const ShapeArguments& arguments, const QString& name, const QString& action) {
    if (arguments.values.contains(name))
        throw TankdefError(u"--%1 does not apply to table %2"_s.arg(name, action));
}

// Checks run in order: --channel refused, no positional arguments, -o required, then shape and
// unit. Rows are placed either every --step millimetres or to meet a tolerance, never both. Every
// outcome other than Done throws before write_table_file, so a failed run writes no file.
int generate(const ShapeRun& run) {
    refuse_option(run.shape, u"channel"_s, u"generate"_s);
    if (!run.arguments.isEmpty())
        throw TankdefError(u"usage: table generate --shape ... -o FILE"_s);
    if (run.output.isEmpty())
        throw TankdefError(u"table generate needs -o FILE"_s);
    const TankShape shape = parse_shape(run.shape);
    const VolumeUnit unit = parse_unit(run.shape);
    RowPlacement placement;
    if (run.shape.values.contains(u"step"_s)) {
        if (run.shape.values.contains(u"tolerance"_s))
            throw TankdefError(u"give --step or --tolerance, not both"_s);
        bool ok = false;
        // toInt accepts whole numbers only, so "2.5" is refused as well as 0 and negatives.
        placement.step = run.shape.values.value(u"step"_s).toInt(&ok);
        if (!ok || placement.step < 1)
            throw TankdefError(u"--step takes a whole number of millimetres from 1"_s);
    } else {
        placement.tolerance = parse_tolerance(run.shape);
    }
    const VolumeCurve curve = volume_curve(shape, unit);
    const GeneratedTable table = generate_table(curve, placement);
    const QString symbol = unit_symbol(unit);
    switch (table.outcome) {
    case TableOutcome::Done:
        break;
    // When another unit of the controller would hold the full volume, the message names it as the
    // --unit to use.
    case TableOutcome::TooLarge:
        throw TankdefError(
            u"the full volume, %1 %2, is above the %3 a table holds in %4; "_s
                .arg(number(table.full, 1), symbol)
                .arg(limits::kTableEndValue)
                .arg(unit_name(unit)) +
            (table.fitting_unit
                 ? u"it fits in %1 (--unit %1); nothing was written"_s.arg(unit_name(*table.fitting_unit))
                 : u"no unit of the controller holds it; nothing was written"_s));
    case TableOutcome::StepTooSmall:
        throw TankdefError(
            u"--step %1 gives more than the %2 rows a table holds; the smallest step that fits is "
            u"%3 mm; nothing was written"_s.arg(placement.step)
                .arg(limits::kTableRows)
                .arg(table.smallest_step));
    // Two causes: with row_limit set the row count itself caps the precision; otherwise, as the
    // message says, rounding each row to whole units already strays further than the tolerance
    // asked.
    case TableOutcome::ToleranceUnmet:
        if (table.row_limit)
            throw TankdefError(
                u"%1 rows, the most a table holds, keep interpolation within %2 %3 at best, not %4 "
                u"%3; nothing was written"_s.arg(limits::kTableRows)
                    .arg(number(table.reachable_tolerance, 3), symbol, QString::number(placement.tolerance)));
        throw TankdefError(
            u"rows of whole %1 stray up to %2 %3 from the true volume, more than --tolerance %4: "
            u"a row's own rounding reaches half a unit; nothing was written"_s.arg(unit_name(unit))
                .arg(number(table.reachable_tolerance, 3), symbol, QString::number(placement.tolerance)));
    }
    // Rows are stored from index 1, so table.rows[0] lands in rows[1]; clearing first means slots
    // past the generated rows hold the cleared value rather than leftovers.
    auto record = std::make_unique<TTankTableRec>();
    clear_table_rows(*record);
    for (size_t i = 0; i < table.rows.size(); ++i)
        record->rows[int(i) + 1] = table.rows[i];
    record->row_count = qint32(table.rows.size());
    write_table_file(run.output, export_text(*record));
    // The JSON result carries the worst interpolation error and its level as plain numbers, where
    // the text form signs the error.
    if (run.json) {
        const QJsonObject result{{u"file"_s, run.output},
                                 {u"rows"_s, int(table.rows.size())},
                                 {u"unit"_s, unit_name(unit)},
                                 {u"full_volume"_s, table.full},
                                 {u"top_level"_s, curve.top()},
                                 {u"worst_error"_s, table.worst.error},
                                 {u"worst_level"_s, table.worst.level}};
        emit_json(run, result);
    } else {
        emit_out(
            run,
            u"Wrote %1 rows, 0 to %2 mm, to %3\n"_s.arg(table.rows.size()).arg(curve.top()).arg(run.output) +
                u"Full volume: %1 %2\n"_s.arg(number(table.full), symbol) +
                u"Worst interpolation error: %1 %2 at %3 mm\n"_s.arg(signed_number(table.worst.error), symbol)
                    .arg(table.worst.level));
    }
    return 0;
}

// Takes exactly one source: --channel with no positional argument, or one file without --channel.
// The test is true when both or neither are given, and size() > 1 catches two or more files.
// --step and -o are refused.
int compare(const ShapeRun& run) {
    refuse_option(run.shape, u"step"_s, u"compare"_s);
    if (!run.output.isEmpty())
        throw TankdefError(u"-o does not apply to table compare"_s);
    const bool from_channel = run.shape.values.contains(u"channel"_s);
    if (from_channel == !run.arguments.isEmpty() || run.arguments.size() > 1)
        throw TankdefError(
            u"usage: table compare FILE --shape ... or table compare --channel N --shape ..."_s);
    const TankShape shape = parse_shape(run.shape);
    const VolumeUnit unit = parse_unit(run.shape);
    const double tolerance = parse_tolerance(run.shape);
    std::vector<TStrapRow> rows;
    QString source;
    if (from_channel) {
        bool ok = false;
        // The channel must be a whole number from 1 to kMaxChannels; the rows then come from the
        // run's read_channel callback.
        const int channel = run.shape.values.value(u"channel"_s).toInt(&ok);
        if (!ok || channel < 1 || channel > limits::kMaxChannels)
            throw TankdefError(u"--channel takes one channel number, as in 2"_s);
        rows = run.read_channel(channel);
        source = u"channel %1"_s.arg(channel);
    } else {
        source = run.arguments.first();
        // An import error is prefixed with the file name so the user sees which file failed.
        const TableImport import = import_table(read_table_file(source));
        if (!import.ok())
            throw TankdefError(u"%1: %2"_s.arg(source, import.error));
        rows = import.rows;
    }
    const VolumeCurve curve = volume_curve(shape, unit);
    // compare_table counts rows_over; the text form marks a row with " *" only when its deviation
    // is strictly beyond the tolerance, so a row exactly at it is unmarked.
    const TableComparison result = compare_table(shape, curve, rows, tolerance);
    const QString symbol = unit_symbol(unit);
    if (run.json) {
        QJsonArray list;
        for (const RowDeviation& row : result.rows)
            list.append(QJsonObject{{u"row"_s, row.row},
                                    {u"level"_s, row.cells.level},
                                    {u"volume"_s, row.cells.volume},
                                    {u"expected"_s, row.expected},
                                    {u"deviation"_s, row.deviation}});
        const QJsonObject object{{u"source"_s, source},
                                 {u"unit"_s, unit_name(unit)},
                                 {u"tolerance"_s, tolerance},
                                 {u"rows"_s, list},
                                 {u"worst_row"_s, result.worst_row},
                                 {u"worst_deviation"_s, result.worst_deviation},
                                 {u"rows_over"_s, result.rows_over},
                                 {u"interpolation_error"_s, result.interpolation.error},
                                 {u"interpolation_level"_s, result.interpolation.level}};
        emit_json(run, object);
    } else {
        QString text = u"%1 against the shape, in %2:\n"_s.arg(source, unit_name(unit));
        text += u"  row  level mm    volume  expected  deviation\n"_s;
        // Fixed column widths line the values up under the header: row 5, level and volume 9 with
        // no decimals, expected 9 with two, deviation 10.
        for (const RowDeviation& row : result.rows)
            text += u"%1 %2 %3 %4 %5%6\n"_s.arg(row.row, 5)
                        .arg(row.cells.level, 9, 'f', 0)
                        .arg(row.cells.volume, 9, 'f', 0)
                        .arg(row.expected, 9, 'f', 2)
                        .arg(signed_number(row.deviation), 10)
                        .arg(std::abs(row.deviation) > tolerance ? u" *"_s : QString());
        // worst_row is a row number counted from 1, hence the minus one when indexing; the
        // indexing is reached only when rows exist.
        if (result.rows.empty())
            text += u"The table has no rows.\n"_s;
        else
            text +=
                u"Worst deviation: %1 %2 at row %3 (%4 mm)\n"_s
                    .arg(signed_number(result.worst_deviation), symbol)
                    .arg(result.worst_row)
                    .arg(result.rows[size_t(result.worst_row - 1)].cells.level, 0, 'f', 0) +
                u"Worst interpolation error between rows: %1 %2 at %3 mm\n"_s
                    .arg(signed_number(result.interpolation.error), symbol)
                    .arg(result.interpolation.level) +
                u"Rows beyond the tolerance of %1 %2: %3 of %4\n"_s.arg(QString::number(tolerance), symbol)
                    .arg(result.rows_over)
                    .arg(result.rows.size());
        emit_out(run, text);
    }
    // The report is printed first even on failure; an empty table or any row beyond the tolerance
    // then adds a message on stderr and exit code 1, otherwise 0.
    if (result.rows.empty()) {
        emit_error(run, source + u" has no rows to compare with the shape"_s);
        return 1;
    }
    if (result.rows_over > 0) {
        emit_error(run, u"%1 row(s) of %2 stray more than %3 %4 from the shape"_s.arg(result.rows_over)
                            .arg(source, QString::number(tolerance), symbol));
        return 1;
    }
    return 0;
}

} // namespace

// Entries with a value become options that take one; a null value would make a flag.
QList<QCommandLineOption> shape_options() {
    QList<QCommandLineOption> options;
    for (const OptionText& option : kOptions) {
        if (option.value)
            options.append(QCommandLineOption(QString::fromLatin1(option.name),
                                              QString::fromLatin1(option.help),
                                              QString::fromLatin1(option.value)));
        else
            options.append(
                QCommandLineOption(QString::fromLatin1(option.name), QString::fromLatin1(option.help)));
    }
    return options;
}

// Only options the user set enter the map, so ShapeReader::has means "given on the command line".
ShapeArguments shape_arguments(const QCommandLineParser& parser) {
    ShapeArguments arguments;
    for (const OptionText& option : kOptions) {
        const QString name = QString::fromLatin1(option.name);
        if (parser.isSet(name))
            arguments.values.insert(name, option.value ? parser.value(name) : QString());
    }
    return arguments;
}

bool is_shape_action(const QString& action) {
    return action == u"generate"_s || action == u"compare"_s;
}

// Any action other than "generate" goes to compare, so callers check is_shape_action first.
int run_shape_action(const ShapeRun& run) {
    return run.action == u"generate"_s ? generate(run) : compare(run);
}
