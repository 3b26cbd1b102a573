#include "core/dialogs.h"

#include <cstdio>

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

} // namespace

Dialogs& dialogs() {
    static StderrDialogs fallback;
    if (g_answerer)
        return *g_answerer;
    return g_program ? *g_program : fallback;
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
