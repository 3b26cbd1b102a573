#pragma once

#include "core/tipi.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// `table generate` and `table compare`: strapping tables from a tank's shape, for tankdef-cli.

// The options these two take, for the command line's parser; they apply to `table` only.
QList<QCommandLineOption> shape_options();

// The shape options given on the command line: option name to value ("" for a switch).
struct ShapeArguments {
    QMap<QString, QString> values;
    friend bool operator==(const ShapeArguments&, const ShapeArguments&) = default;
};
ShapeArguments shape_arguments(const QCommandLineParser& parser);

bool is_shape_action(const QString& action); // "generate" or "compare"

struct ShapeRun {
    QString action;        // generate or compare
    QStringList arguments; // after the action: compare's FILE
    ShapeArguments shape;
    QString output; // -o
    bool json = false;
    // Reads a channel's table from the controller as `table read` does; raises DeviceError.
    std::function<std::vector<TStrapRow>(int channel)> read_channel;
    // How the program prints a text, a failure and the JSON result; unset: straight to stdout/stderr.
    std::function<void(const QString&)> print_out;
    std::function<void(const QString&)> print_error;
    std::function<void(const QJsonObject&)> print_json;
};

// Prints the result and gives the exit status: 0 done, 1 a row strays past the tolerance (compare).
// Raises TankdefError for bad usage or a shape that cannot give a table (exit 2).
int run_shape_action(const ShapeRun& run);
