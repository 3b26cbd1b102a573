/*
 * Chooses the folders the window's file dialogs open in and shapes the file names the tools
 * propose. A test of the folder's permission bits decides between the program's folder and the
 * start folder. The tools' dialogs reuse a folder kept in a function-local static, which
 * remember_tools_folder sets after a choice; while it is unset or has been removed, they fall back
 * to the table dialogs' folder. Name cleaning swaps forbidden and control characters for "_" and
 * trims blanks and dots, and the proposed profile name is built on it.
 */
#include "window/file_dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>

#include <vector>
#endif

namespace {

// Lives for the whole run and starts empty; empty means no tools dialog has chosen a path yet.
QString& last_tools_folder() {
    static QString folder;
    return folder;
}

constexpr QStringView kNotInNames = u"/\\:*?\"<>|";
constexpr char16_t kFirstPrintable = u' ';
constexpr char16_t kDelete = 0x7F;

} // namespace

bool folder_open_to_writing(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.exists() || !info.isDir())
        return false;
#ifdef Q_OS_UNIX
    // Only the first class that matches the effective user decides, owner then group then others:
    // an owner without the write bit gets false even when the group or others may write.
    const QFileDevice::Permissions bits = info.permissions();
    const uint user = uint(geteuid());
    if (info.ownerId() == user)
        return bits.testFlag(QFileDevice::WriteOwner);
    // The first call only counts the supplementary groups, the second fills them; the effective
    // group is added because that list need not contain it.
    std::vector<gid_t> groups(size_t(getgroups(0, nullptr)));
    if (!groups.empty())
        groups.resize(size_t(getgroups(int(groups.size()), groups.data())));
    groups.push_back(getegid());
    for (const gid_t group : groups)
        if (info.groupId() == uint(group))
            return bits.testFlag(QFileDevice::WriteGroup);
    return bits.testFlag(QFileDevice::WriteOther);
#else
    // Elsewhere Qt's own writability check decides.
    return info.isWritable();
#endif
}

QString table_dialog_folder(const QString& program_folder, const QString& start_folder) {
    return folder_open_to_writing(program_folder) ? program_folder : start_folder;
}

QString table_dialog_folder() {
    return table_dialog_folder(QCoreApplication::applicationDirPath(), QDir::currentPath());
}

// Example: " .a/b. " has "/" replaced to give " .a_b. ", then the leading " ." and trailing ". "
// are dropped, leaving "a_b"; a text of only blanks and dots becomes empty.
QString file_name_safe(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < kFirstPrintable || c.unicode() == kDelete || kNotInNames.contains(c))
            c = u'_';
    qsizetype first = 0;
    qsizetype past = out.size();
    while (first < past && (out[first] == u' ' || out[first] == u'.'))
        ++first;
    while (past > first && (out[past - 1] == u' ' || out[past - 1] == u'.'))
        --past;
    return out.mid(first, past - first);
}

QString proposed_profile_name(const QString& station, const QDate& date) {
    QString name = file_name_safe(station);
    if (name.isEmpty())
        name = QStringLiteral("tankdef");
    return name + u' ' + date.toString(Qt::ISODate) + QStringLiteral(".json");
}

// An empty path, as from a cancelled dialog, stays empty; any existing suffix is kept, so
// "tank.csv" is unchanged while "tank" becomes "tank.json".
QString with_profile_extension(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QStringLiteral(".json");
}

QString tools_dialog_folder() {
    // A folder removed since is no place to open in.
    const QString& last = last_tools_folder();
    return last.isEmpty() || !QFileInfo(last).isDir() ? table_dialog_folder() : last;
}

// Keeps the folder holding the chosen file, not the file itself; an empty path leaves the
// remembered folder as it was.
void remember_tools_folder(const QString& chosen_path) {
    if (!chosen_path.isEmpty())
        last_tools_folder() = QFileInfo(chosen_path).absolutePath();
}
