#pragma once

#include "core/dialogs.h"

#include <QStringList>

#include <deque>
#include <optional>

// Answers the program's questions from a script and records what it was told; installs itself for its
// lifetime, so no test ever blocks on a modal box.
class ScriptedDialogs : public Dialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // Answers, used in order; an unscripted question is answered No / Cancel.
    std::deque<bool> confirms;
    std::deque<QString> open_answers;
    std::deque<QString> save_answers;
    std::deque<std::optional<QString>> port_answers;

    // What the program showed or asked.
    QStringList asked;    // confirmation texts
    QStringList messages; // plain message boxes
    QStringList errors;   // error boxes
    QStringList open_folders;
    QStringList save_folders;
    QList<QStringList> open_filters;
    QList<QStringList> save_filters;
    QList<QStringList> port_entries; // the lists the port chooser offered
    QStringList shown_in_wait;       // anything that reached this answerer while a restricted wait ran

    bool confirm(const QString& text) override;
    void message(const QString& text) override;
    void error(const QString& text) override;
    QString open_file(const QString& folder, const QStringList& filters) override;
    QString save_file(const QString& folder, const QStringList& filters) override;
    std::optional<QString> choose_port(const QStringList& entries) override;

private:
    void note_wait(const QString& text);
};
