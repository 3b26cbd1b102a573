/*
 * This answerer installs itself as the program's dialogs for its lifetime. Each question takes the
 * next scripted answer from its queue, or No, an empty path or no port once the queue is empty.
 * Every call is recorded in its own list, and in shown_in_wait too when it arrives during a
 * restricted wait.
 */
#include "tests/support/scripted_dialogs.h"

#include "core/event_hold.h"

ScriptedDialogs::ScriptedDialogs() {
    set_dialogs(this);
}

ScriptedDialogs::~ScriptedDialogs() {
    set_dialogs(nullptr);
}

bool ScriptedDialogs::confirm(const QString& text) {
    note_wait(text);
    asked << text;
    if (confirms.empty())
        return false;
    const bool answer = confirms.front();
    confirms.pop_front();
    return answer;
}

void ScriptedDialogs::message(const QString& text) {
    note_wait(text);
    messages << text;
}

void ScriptedDialogs::error(const QString& text) {
    note_wait(text);
    errors << text;
}

QString ScriptedDialogs::open_file(const QString& folder, const QStringList& filters) {
    note_wait(folder);
    open_folders << folder;
    open_filters << filters;
    if (open_answers.empty())
        return QString();
    const QString answer = open_answers.front();
    open_answers.pop_front();
    return answer;
}

QString ScriptedDialogs::save_file(const QString& folder, const QStringList& filters) {
    note_wait(folder);
    save_folders << folder;
    save_filters << filters;
    if (save_answers.empty())
        return QString();
    const QString answer = save_answers.front();
    save_answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::choose_port(const QStringList& entries) {
    // The entries are joined with commas only to record them in shown_in_wait.
    note_wait(entries.join(u','));
    port_entries << entries;
    if (port_answers.empty())
        return std::nullopt;
    // A scripted nullopt answers as a cancel, which is the same result as an empty queue.
    const std::optional<QString> answer = port_answers.front();
    port_answers.pop_front();
    return answer;
}

// Each dialog calls this first, so any box shown during a restricted wait is kept in shown_in_wait
// as well as in its own list.
void ScriptedDialogs::note_wait(const QString& text) {
    if (in_restricted_wait())
        shown_in_wait << text;
}
