#include "core/file_io.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

namespace {

const QString kFolderText = QStringLiteral("it is a folder");
const QString kSocketText = QStringLiteral("it is a socket");
const QString kNotAFileText = QStringLiteral("it is a device that is not written as a file");

FileWrite not_opened(const QString& text) {
    return FileWrite{FileWrite::Status::NotOpened, text};
}

FileWrite failed(const QString& text) {
    return FileWrite{FileWrite::Status::Failed, text};
}

} // namespace

#ifdef Q_OS_UNIX

namespace {

constexpr int kMaxLinkDepth = 40;     // as the kernel allows when it resolves a name
constexpr int kTemporaryTries = 100;  // names tried for the temporary file before giving up
constexpr mode_t kNewFileMode = 0666; // less the umask, as any program's new file

QString system_text(int error) {
    return qt_error_string(error);
}

// What a name leads to, and so how the bytes reach it.
struct Target {
    enum class Kind { Regular, Stream, Refused, Error } kind = Kind::Regular;
    QByteArray path;     // Regular: the file written (a followed link's target); Stream: the name opened
    bool exists = false; // Regular: a file is there now
    struct stat old {};  // Regular and existing: its owner and mode
    QString reason;      // Refused, Error
};

QByteArray folder_of(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// Where a name that is no link, or a link the kernel resolved, leads: `followed` is what is there.
Target target_of(const QByteArray& name, const struct stat& followed) {
    Target target;
    if (S_ISREG(followed.st_mode)) {
        target.path = name;
        target.exists = true;
        target.old = followed;
    } else if (S_ISCHR(followed.st_mode) || S_ISFIFO(followed.st_mode)) {
        target.kind = Target::Kind::Stream;
        target.path = name;
    } else {
        target.kind = Target::Kind::Refused;
        target.reason = S_ISDIR(followed.st_mode)    ? kFolderText
                        : S_ISSOCK(followed.st_mode) ? kSocketText
                                                     : kNotAFileText;
    }
    return target;
}

Target error_target(int error) {
    Target target;
    target.kind = Target::Kind::Error;
    target.reason = system_text(error);
    return target;
}

Target find_target(const QByteArray& name, LinkRule links) {
    QByteArray current = name;
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat st {};
        if (::lstat(current.constData(), &st) != 0) {
            if (errno != ENOENT)
                return error_target(errno);
            Target target;
            target.path = current; // a new file (a dangling link's target is made)
            return target;
        }
        if (!S_ISLNK(st.st_mode))
            return target_of(current, st);
        if (links == LinkRule::ReplaceLink) {
            Target target;
            target.path = current; // the rename replaces the link itself
            return target;
        }
        // The kernel resolves the link, /proc's links to pipes and descriptors (/dev/stdout) included.
        struct stat followed {};
        if (::stat(current.constData(), &followed) == 0) {
            if (!S_ISREG(followed.st_mode))
                return target_of(current, followed); // a stream is opened by the name, through the link
            // A regular file is replaced in its own folder, under its own name.
            char* real = ::realpath(current.constData(), nullptr);
            if (!real)
                return error_target(errno);
            const QByteArray real_path(real);
            ::free(real);
            return target_of(real_path, followed);
        }
        if (errno != ENOENT)
            return error_target(errno);
        // A dangling link: its target is made, as a shell's redirection would.
        QByteArray link(PATH_MAX, '\0');
        const ssize_t size = ::readlink(current.constData(), link.data(), size_t(link.size()));
        if (size < 0 || size >= link.size())
            return error_target(size < 0 ? errno : ENAMETOOLONG);
        link.truncate(size);
        current = link.startsWith('/') ? link : folder_of(current) + '/' + link;
    }
    return error_target(ELOOP);
}

// Owns a descriptor; closes it unchecked unless closed (and checked) before.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // 0, or the error of the close.
    int close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int m_fd = -1;
};

// 0, or the error that stopped the bytes.
int write_all(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 ? errno : ENOSPC;
    }
    return 0;
}

// A temporary file beside `path`, made anew (never an existing name, never through a link).
struct Temporary {
    QByteArray path;
    int fd = -1;
    int error = 0;
};

Temporary make_temporary(const QByteArray& path) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    Temporary temporary;
    for (int attempt = 0; attempt < kTemporaryTries; ++attempt) {
        QByteArray name = path + '.';
        for (int k = 0; k < 6; ++k)
            name += kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))];
        const int fd =
            ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
        if (fd >= 0) {
            temporary.path = name;
            temporary.fd = fd;
            return temporary;
        }
        if (errno != EEXIST) {
            temporary.error = errno;
            return temporary;
        }
    }
    temporary.error = EEXIST;
    return temporary;
}

// Writes into a device or FIFO as it is: nothing is replaced, nothing is flushed to a disk.
FileWrite write_stream(const QByteArray& path, const QByteArray& bytes, LinkRule links) {
    int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    // Under a name the program picks itself, a FIFO someone left there without a reader fails at once
    // instead of holding the program at its exit.
    if (links == LinkRule::ReplaceLink)
        flags |= O_NOFOLLOW | O_NONBLOCK;
    Descriptor file(::open(path.constData(), flags));
    if (!file.valid())
        return not_opened(system_text(errno));
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)))
        return not_opened(system_text(EINVAL)); // changed under our feet since it was looked at
    if ((flags & O_NONBLOCK) && ::fcntl(file.fd(), F_SETFL, O_WRONLY) != 0)
        return not_opened(system_text(errno));
    if (const int error = write_all(file.fd(), bytes))
        return failed(system_text(error));
    if (const int error = file.close())
        return failed(system_text(error));
    return {};
}

// Rewrites an existing regular file in place, for a folder where no temporary file can be made.
FileWrite write_in_place(const QByteArray& path, const QByteArray& bytes) {
    Descriptor file(::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid())
        return not_opened(system_text(errno));
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode))
        return not_opened(system_text(EINVAL));
    if (::ftruncate(file.fd(), 0) != 0)
        return failed(system_text(errno));
    if (const int error = write_all(file.fd(), bytes))
        return failed(system_text(error));
    if (::fsync(file.fd()) != 0)
        return failed(system_text(errno));
    if (const int error = file.close())
        return failed(system_text(error));
    return {};
}

FileWrite write_replacing(const Target& target, const QByteArray& bytes, const WriteRules& rules) {
    if (target.exists && ::access(target.path.constData(), W_OK) != 0)
        return not_opened(system_text(errno)); // a file the user may not write is not replaced either
    Temporary temporary = make_temporary(target.path);
    if (temporary.fd < 0) {
        const bool locked = temporary.error == EACCES || temporary.error == EPERM || temporary.error == EROFS;
        if (locked && target.exists && rules.in_place_when_folder_locked)
            return write_in_place(target.path, bytes);
        return not_opened(system_text(temporary.error));
    }
    Descriptor file(temporary.fd);
    const auto give_up = [&temporary](int error) {
        ::unlink(temporary.path.constData());
        return failed(system_text(error));
    };
    if (target.exists) {
        // The replacement keeps the old file's permissions, and its owner where we may give it.
        ::fchmod(file.fd(), target.old.st_mode & 07777);
        if (::geteuid() == 0 && ::fchown(file.fd(), target.old.st_uid, target.old.st_gid) == 0)
            ::fchmod(file.fd(), target.old.st_mode & 07777);
    }
    if (const int error = write_all(file.fd(), bytes))
        return give_up(error);
    // A full disk may show only now: the old file goes only once every byte is known to be on it.
    if (::fsync(file.fd()) != 0)
        return give_up(errno);
    if (const int error = file.close())
        return give_up(error);
    if (::rename(temporary.path.constData(), target.path.constData()) != 0)
        return give_up(errno);
    return {};
}

} // namespace

FileWrite write_whole_file(const QString& path, const QByteArray& bytes, WriteRules rules) {
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return not_opened(system_text(ENOENT));
    const Target target = find_target(name, rules.links);
    switch (target.kind) {
    case Target::Kind::Regular:
        return write_replacing(target, bytes, rules);
    case Target::Kind::Stream:
        return write_stream(target.path, bytes, rules.links);
    case Target::Kind::Refused:
    case Target::Kind::Error:
        return not_opened(target.reason);
    }
    return not_opened(system_text(EINVAL));
}

FileWrite check_whole_file_writable(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return not_opened(system_text(ENOENT));
    const Target target = find_target(name, LinkRule::WriteTarget);
    switch (target.kind) {
    case Target::Kind::Regular:
        break;
    case Target::Kind::Stream:
        if (::access(target.path.constData(), W_OK) != 0)
            return not_opened(system_text(errno));
        return {};
    case Target::Kind::Refused:
    case Target::Kind::Error:
        return not_opened(target.reason);
    }
    if (target.exists && ::access(target.path.constData(), W_OK) != 0)
        return not_opened(system_text(errno));
    const Temporary temporary = make_temporary(target.path);
    if (temporary.fd < 0)
        return not_opened(system_text(temporary.error));
    ::close(temporary.fd);
    ::unlink(temporary.path.constData());
    return {};
}

#else

// Elsewhere QSaveFile does the replacing; its buffer is flushed and checked before the commit, which would
// otherwise rename a file whose last bytes never reached the disk.
FileWrite write_whole_file(const QString& path, const QByteArray& bytes, WriteRules) {
    if (QFileInfo(path).isDir())
        return not_opened(kFolderText);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return not_opened(file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError ||
        !file.commit())
        return failed(file.errorString()); // an uncommitted QSaveFile removes its temporary file
    return {};
}

FileWrite check_whole_file_writable(const QString& path) {
    if (QFileInfo(path).isDir())
        return not_opened(kFolderText);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return not_opened(file.errorString());
    file.cancelWriting();
    return {};
}

#endif
