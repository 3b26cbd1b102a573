#pragma once

#include <QByteArray>
#include <QString>

// Reading and writing the program's own files (profiles, table files): what happened is returned, and each
// caller words it in its own texts.

struct FileRead {
    enum class Status { Read, Folder, NotOpened, TooLarge, Failed };
    Status status = Status::Read;
    QByteArray bytes;    // Read: the whole file
    QString system_text; // NotOpened, Failed: the system's reason
    friend bool operator==(const FileRead&, const FileRead&) = default;
};

// The whole file `path` when it holds at most `max_bytes`. A file known to be larger is not read; a device
// that never ends is read one byte past the limit and no further.
FileRead read_capped_file(const QString& path, qint64 max_bytes);

struct FileWrite {
    enum class Status { Written, NotOpened, Failed };
    Status status = Status::Written;
    QString system_text; // NotOpened, Failed: the system's reason ("it is a folder" for a folder)
    friend bool operator==(const FileWrite&, const FileWrite&) = default;
};

// How a name that is a symbolic link is written.
enum class LinkRule {
    WriteTarget, // a name the user gave: a link to a regular file writes that file, in its folder
    ReplaceLink, // a name the program picks itself: a link there is replaced by the file, never followed
};

struct WriteRules {
    LinkRule links = LinkRule::WriteTarget;
    // In a folder where no temporary file can be made, an existing regular file the user may write is
    // rewritten in place (that one write is then not atomic).
    bool in_place_when_folder_locked = false;
};

// Writes `bytes` as the file `path`. A regular file (or a new one) is written through a temporary file in
// the same folder, every write and its flush to the disk checked, and renamed over the old one only when
// complete: on any failure an old file of that name is untouched and no temporary file is left. An
// existing character device or FIFO (/dev/stdout, /dev/null) is written into and never replaced; a
// folder, a socket or a block device is refused (NotOpened).
FileWrite write_whole_file(const QString& path, const QByteArray& bytes, WriteRules rules = {});

// Whether write_whole_file could write `path` now, found without changing anything: Written, or NotOpened
// with the reason. Lets a long task fail before it starts rather than at its end.
FileWrite check_whole_file_writable(const QString& path);
