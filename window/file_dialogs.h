#pragma once

#include <QDate>
#include <QString>

// Where the window's file dialogs open, and the names the tools propose.

// True when the running user may create files in `folder` by its permission bits (owner, group, others),
// which holds for root as for anyone: a folder without the write bit counts as closed.
bool folder_open_to_writing(const QString& folder);

// The table dialogs' folder: the program's own folder where the user can write there, else the folder the
// program was started from (the home folder for the desktop entry).
QString table_dialog_folder(const QString& program_folder, const QString& start_folder);
// The same for this run: the program's folder, the current folder.
QString table_dialog_folder();

// A text made fit for a file name: characters no file name can hold (/ \ : * ? " < > | and control
// characters) become "_", blanks and dots at either end go.
QString file_name_safe(const QString& text);

// The backup's proposed name: "<station> <yyyy-MM-dd>.json"; "tankdef <date>.json" without a station.
QString proposed_profile_name(const QString& station, const QDate& date);

// A profile's path with ".json" added when the operator typed a name without an extension.
QString with_profile_extension(const QString& path);

// The tools' profile and log dialogs remember the folder last used in this run; before the first one, or
// when that folder is gone, they open where the table dialogs do.
QString tools_dialog_folder();
void remember_tools_folder(const QString& chosen_path);
