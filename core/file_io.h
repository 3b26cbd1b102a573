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
    QString system_text; // NotOpened, Failed: the system's reason
    friend bool operator==(const FileWrite&, const FileWrite&) = default;
};

// Writes `bytes` as the file `path` through a temporary file that replaces it only once complete: on any
// failure an old file of that name is untouched and no temporary file is left.
FileWrite write_whole_file(const QString& path, const QByteArray& bytes);
