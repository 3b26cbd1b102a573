#include "core/file_io.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

FileRead read_capped_file(const QString& path, qint64 max_bytes) {
    FileRead result;
    if (QFileInfo(path).isDir()) {
        result.status = FileRead::Status::Folder;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = FileRead::Status::NotOpened;
        result.system_text = file.errorString();
        return result;
    }
    if (!file.isSequential() && file.size() > max_bytes) {
        result.status = FileRead::Status::TooLarge;
        return result;
    }
    QByteArray bytes = file.read(max_bytes + 1);
    if (file.error() != QFileDevice::NoError) {
        result.status = FileRead::Status::Failed;
        result.system_text = file.errorString();
        return result;
    }
    if (bytes.size() > max_bytes) {
        result.status = FileRead::Status::TooLarge;
        return result;
    }
    result.bytes = std::move(bytes);
    return result;
}

FileWrite write_whole_file(const QString& path, const QByteArray& bytes) {
    FileWrite result;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.status = FileWrite::Status::NotOpened;
        result.system_text = file.errorString();
        return result;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        // An uncommitted QSaveFile removes its temporary file; the old file was never touched.
        result.status = FileWrite::Status::Failed;
        result.system_text = file.errorString();
    }
    return result;
}
