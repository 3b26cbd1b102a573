#pragma once

#include <QProcess>
#include <QString>

// tankdef-cli as a test runs it: the suite defines TANKDEF_CLI_PROGRAM, the program's path.

inline const QString kProgram = QStringLiteral(TANKDEF_CLI_PROGRAM);
constexpr int kRunMs = 120000; // a run of the program, on a loaded machine

// How a run ended and what it printed.
struct Run {
    int status = -1; // the exit code; -1 when it crashed or did not finish
    QString out;
    QString err;
};

// Waits for a started program; one that does not start or finish in time is killed and reported so.
inline Run finish(QProcess& process) {
    Run run;
    if (!process.waitForStarted(kRunMs) || !process.waitForFinished(kRunMs)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("did not finish");
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}
