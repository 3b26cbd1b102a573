#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

// `tankdef-cli COMMAND --help`: one command's usage, arguments, options and exit statuses.

// The commands that have a help page of their own.
QStringList help_commands();

// The help page of `command`, its options described with the texts of `options` (the program's options;
// those the command does not take are left out). Empty for a command without a page.
QString command_help(const QString& command, const QList<QCommandLineOption>& options);
