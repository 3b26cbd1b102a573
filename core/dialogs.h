#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The one seam through which the program asks or tells the operator anything. The window installs
// Qt's own non-native dialogs; a program without a window installs a report of its own; tests install
// a scripted answerer so nothing ever blocks on a modal box.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Yes/No question; true only for Yes.
    virtual bool confirm(const QString& text) = 0;
    // Plain message box: no icon, OK, the program's title.
    virtual void message(const QString& text) = 0;
    // Error box: error icon, OK, the program's title.
    virtual void error(const QString& text) = 0;
    // File dialogs; an empty result means the operator cancelled. `folder` is where the dialog opens; a path
    // that is no folder opens its folder with that name proposed.
    virtual QString open_file(const QString& folder, const QStringList& filters) = 0;
    virtual QString save_file(const QString& folder, const QStringList& filters) = 0;
    // The "Select Port" chooser over these entries ("COM3", ...): the confirmed entry, or nothing.
    virtual std::optional<QString> choose_port(const QStringList& entries) = 0;
};

// The answerer in force: the one a test installed, else the program's, else a report on standard error
// that answers No and chooses nothing. Never inside a restricted wait: a message or error asked for during
// one is shown after it; a question or chooser asked for during one is answered No / cancelled unseen.
Dialogs& dialogs();
// Installs another answerer (tests); nullptr puts the program's back. The caller keeps ownership.
void set_dialogs(Dialogs* answerer);
// The program's own answerer, installed once at start-up (the window's dialogs, or a command-line report).
void set_program_dialogs(Dialogs* answerer);
// The caption of every box: the program's name, whatever the application's display name.
QString program_title();
