#include "core/dialogs.h"

#include "core/event_hold.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <cstdio>
#include <deque>

namespace {

// What a program without a window tells and answers when it installed nothing of its own.
class StderrDialogs final : public Dialogs {
public:
    bool confirm(const QString& text) override {
        report(text);
        return false;
    }
    void message(const QString& text) override { report(text); }
    void error(const QString& text) override { report(text); }
    QString open_file(const QString&, const QStringList&) override { return QString(); }
    QString save_file(const QString&, const QStringList&) override { return QString(); }
    std::optional<QString> choose_port(const QStringList&) override { return std::nullopt; }

private:
    static void report(const QString& text) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
    }
};

Dialogs* g_answerer = nullptr;
Dialogs* g_program = nullptr;

Dialogs& answerer() {
    static StderrDialogs fallback;
    if (g_answerer)
        return *g_answerer;
    return g_program ? *g_program : fallback;
}

// Stands between the program and the answerer in force, so that no box opens inside a restricted wait (its
// loop would run under the hold, and the box could not be answered): a message or an error asked for
// during a wait is shown after it, in order; a question or a chooser asked for during one is answered No /
// cancelled without being shown, and the reason goes to standard error.
class WaitSafeDialogs final : public Dialogs {
public:
    bool confirm(const QString& text) override {
        if (refused_in_wait(text))
            return false;
        return answerer().confirm(text);
    }
    void message(const QString& text) override {
        if (in_restricted_wait())
            post_work(QCoreApplication::instance(), [text] { answerer().message(text); });
        else
            tell(text, false);
    }
    void error(const QString& text) override {
        if (in_restricted_wait())
            post_work(QCoreApplication::instance(), [text] { answerer().error(text); });
        else
            tell(text, true);
    }
    QString open_file(const QString& folder, const QStringList& filters) override {
        if (refused_in_wait(QStringLiteral("open file")))
            return QString();
        return answerer().open_file(folder, filters);
    }
    QString save_file(const QString& folder, const QStringList& filters) override {
        if (refused_in_wait(QStringLiteral("save file")))
            return QString();
        return answerer().save_file(folder, filters);
    }
    std::optional<QString> choose_port(const QStringList& entries) override {
        if (refused_in_wait(QStringLiteral("port chooser")))
            return std::nullopt;
        return answerer().choose_port(entries);
    }

private:
    // A box's own loop runs posted work; a message or an error asked for while a box is open is shown
    // after that box closes, in order, so that a text meant to follow another does.
    void tell(const QString& text, bool is_error) {
        m_later.push_back({text, is_error});
        if (m_telling)
            return;
        m_telling = true;
        const auto done = qScopeGuard([this] { m_telling = false; });
        while (!m_later.empty()) {
            const Told next = m_later.front();
            m_later.pop_front();
            if (next.is_error)
                answerer().error(next.text);
            else
                answerer().message(next.text);
        }
    }

    struct Told {
        QString text;
        bool is_error = false;
    };
    std::deque<Told> m_later;
    bool m_telling = false;

    static bool refused_in_wait(const QString& what) {
        if (!in_restricted_wait())
            return false;
        std::fprintf(stderr, "not asked during a transmission, answered No: %s\n",
                     what.toLocal8Bit().constData());
        std::fflush(stderr);
        return true;
    }
};

} // namespace

Dialogs& dialogs() {
    static WaitSafeDialogs wait_safe;
    return wait_safe;
}

void set_dialogs(Dialogs* answerer) {
    g_answerer = answerer;
}

void set_program_dialogs(Dialogs* answerer) {
    g_program = answerer;
}

QString program_title() {
    return QStringLiteral("tankdef");
}
