#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

// A folder whose next file write fails as on a full disk: a 64 KB tmpfs of its own mounted there and
// filled up where mounting is allowed (CI runs as root), otherwise a file-size limit on this process and
// the programs it starts, with SIGXFSZ ignored so that the write fails instead of killing the writer.
// Files put there before fill() stay readable; everything is undone when it goes.
class FullDisk {
public:
    static constexpr rlim_t kSizeLimit = 1024; // bytes a file may grow to under the fallback

    explicit FullDisk(const QString& folder) : m_folder(QFile::encodeName(folder)) {
        m_mounted =
            QDir().mkpath(folder) && ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~FullDisk() {
        if (m_limited) {
            ::setrlimit(RLIMIT_FSIZE, &m_old_limit);
            std::signal(SIGXFSZ, m_old_handler);
        }
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool mounted() const { return m_mounted; }

    // From now on a write of more than kSizeLimit bytes fails; false when neither way could be set up.
    [[nodiscard]] bool fill() {
        if (m_mounted) {
            QFile filler(QString::fromLocal8Bit(m_folder) + QStringLiteral("/filler"));
            if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                return false;
            const QByteArray block(512, 'x');
            while (filler.write(block) == block.size()) {
            }
            return true;
        }
        m_old_handler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old_limit);
        rlimit limit = m_old_limit;
        limit.rlim_cur = kSizeLimit;
        m_limited = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        if (!m_limited)
            std::signal(SIGXFSZ, m_old_handler);
        return m_limited;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_old_limit{};
    void (*m_old_handler)(int) = nullptr;
};
