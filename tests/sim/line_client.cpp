/*
 * Drives the far end of a serial device for tests. It opens the device raw and non-blocking,
 * writes with retries, and keeps what it reads in m_pending so callers can take single lines, runs
 * of lines or counted bytes before a deadline. fill is the only method that reads the descriptor;
 * read_line, read_lines_until and read_raw drain m_pending and call fill with whatever time is
 * left. A read that returns end of file or a hard error sets m_hung_up, and after that no further
 * read is tried.
 */
#include "tests/sim/line_client.h"

#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

LineClient::LineClient(const QString& device) {
    // If the open fails, m_fd stays negative, every send does nothing and every read returns
    // empty.
    m_fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return;
    termios tio{};
    if (tcgetattr(m_fd, &tio) == 0) {
        // Raw mode stops the terminal driver from echoing or translating CR and LF, so the bytes
        // compared in tests are exactly the bytes on the line.
        cfmakeraw(&tio);
        tcsetattr(m_fd, TCSANOW, &tio);
    }
}

LineClient::~LineClient() {
    close();
}

void LineClient::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void LineClient::send(QByteArrayView bytes) {
    qsizetype done = 0;
    while (m_fd >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, 50);
        } else {
            return;
        }
    }
}

void LineClient::send_paced(QByteArrayView bytes) {
    // Sends in bursts of 20 with a 100 ms pause between them. For example, 45 bytes go out as 20,
    // 20 and 5, with two pauses.
    constexpr int kBurst = 20;
    for (qsizetype at = 0; at < bytes.size(); at += kBurst) {
        if (at > 0)
            QThread::msleep(100);
        send(bytes.sliced(at, std::min<qsizetype>(kBurst, bytes.size() - at)));
    }
}

bool LineClient::fill(int timeout_ms) {
    if (m_fd < 0 || m_hung_up)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0)
        return false;
    char buffer[4096];
    const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
    if (n > 0) {
        m_pending.append(buffer, n);
        return true;
    }
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
        m_hung_up = true;
    return false;
}

std::optional<QByteArray> LineClient::read_line(int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // A line ends at CR, and any LF before it is removed. So "OK\r\n" yields "OK", and its
        // trailing LF is stripped from the next line instead.
        const qsizetype cr = m_pending.indexOf('\r');
        if (cr >= 0) {
            QByteArray line = m_pending.left(cr);
            m_pending.remove(0, cr + 1);
            line.replace('\n', "");
            return line;
        }
        const qint64 left = timeout_ms - timer.elapsed();
        if (left <= 0 || m_hung_up)
            return std::nullopt;
        fill(int(left));
    }
}

QList<QByteArray> LineClient::read_lines_until(QByteArrayView last, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    QList<QByteArray> lines;
    for (;;) {
        const qint64 left = timeout_ms - timer.elapsed();
        if (left <= 0)
            return lines;
        const auto line = read_line(int(left));
        if (!line)
            return lines;
        lines << *line;
        // The matching line is kept as the last element of the result.
        if (line->startsWith(last))
            return lines;
    }
}

QByteArray LineClient::read_raw(int count, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    while (m_pending.size() < count) {
        const qint64 left = timeout_ms - timer.elapsed();
        if (left <= 0 || m_hung_up)
            break;
        fill(int(left));
    }
    // On a timeout or hang-up this returns fewer than count bytes, possibly none.
    const QByteArray out = m_pending.left(count);
    m_pending.remove(0, out.size());
    return out;
}
