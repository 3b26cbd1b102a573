/*
 * Scans the product's sources for queued calls and checks the scanner on small snippets.
 * without_comments blanks comments and the contents of string and character literals while keeping
 * every newline. bare_queued_calls then runs three regular expressions over that text and turns
 * each match offset into a line number by counting the newlines before it. product_makes_none
 * walks the folders under TANKDEF_SOURCE_DIR and exempts only event_hold.cpp from the postEvent
 * check.
 */
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

// All queued work of the program goes through post_work, so that a restricted wait holds it: a queued call
// made any other way runs inside the wait (Qt cannot copy one to hold it). This test reads the product's
// sources and fails on such a call.

namespace {

// The text with its comments and the contents of its texts blanked out, line breaks kept (so line numbers
// stay). Raw strings are read as plain ones.
QString without_comments(const QString& source) {
    // Characters are replaced in place on a copy, so every offset in the result matches the same
    // position in the source.
    QString text = source;
    enum class State { Code, Line, Block, String, Char } state = State::Code;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        switch (state) {
        case State::Code:
            if (c == u'/' && next == u'/') {
                state = State::Line;
                // Only the first slash is blanked here; the second is blanked on the next step by
                // the Line state.
                text[i] = u' ';
            } else if (c == u'/' && next == u'*') {
                state = State::Block;
                text[i] = u' ';
                text[++i] = u' ';
            } else if (c == u'"') {
                // The opening quote stays visible; only what follows it is blanked.
                state = State::String;
            } else if (c == u'\'') {
                state = State::Char;
            }
            break;
        case State::Line:
            // The newline ends the comment and is kept so the line count stays right.
            if (c == u'\n')
                state = State::Code;
            else
                text[i] = u' ';
            break;
        case State::Block:
            if (c == u'*' && next == u'/') {
                text[i] = u' ';
                text[++i] = u' ';
                state = State::Code;
            } else if (c != u'\n') {
                text[i] = u' ';
            }
            break;
        case State::String:
        case State::Char:
            if (c == (state == State::String ? u'"' : u'\''))
                state = State::Code;
            else if (c != u'\n')
                text[i] = u' ';
            // A backslash also blanks and skips the character after it, so in "a\"b" the escaped
            // quote does not end the literal; an escaped newline is left in place.
            if (c == u'\\' && i + 1 < text.size() && next != u'\n')
                text[++i] = u' ';
            break;
        }
    }
    return text;
}

// Line numbers (from 1) of the queued calls made around post_work in `source`: a queued connection named
// (an invokeMethod or a connect), a zero-time single shot, and -- unless `posting_allowed` (post_work's
// own implementation) -- an event posted.
QList<int> bare_queued_calls(const QString& source, bool posting_allowed) {
    // Both queued connection types, matched as whole words anywhere in the code text.
    static const QRegularExpression queued(QStringLiteral(R"(\bQt::(Blocking)?QueuedConnection\b)"));
    // singleShot whose first argument is all zeros, optionally with a chrono suffix such as 0ms,
    // or a std::chrono type built from 0 in parentheses or braces, followed by a comma; 200 and
    // 10ms fail because the digits must all be zeros.
    static const QRegularExpression zero_shot(QStringLiteral(
        R"(\bsingleShot\s*\(\s*(0+(ns|us|ms|s|min|h)?|std::chrono::\w+\s*[({]\s*0+\s*[)}])\s*,)"));
    static const QRegularExpression posted(QStringLiteral(R"(\bpostEvent\s*\()"));
    const QString code = without_comments(source);
    QList<int> lines;
    const auto collect = [&](const QRegularExpression& pattern) {
        for (auto it = pattern.globalMatch(code); it.hasNext();)
            lines << int(code.left(it.next().capturedStart()).count(u'\n')) + 1;
    };
    collect(queued);
    collect(zero_shot);
    if (!posting_allowed)
        collect(posted);
    // Sorted because the patterns are collected one after another, not in text order.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Folders relative to the source root; a folder that does not exist is skipped.
const QStringList kProductFolders = {QStringLiteral("core"),    QStringLiteral("link"),
                                     QStringLiteral("profile"), QStringLiteral("cli"),
                                     QStringLiteral("window"),  QStringLiteral("table")};
// Compared with each file's path relative to the root, written with '/'.
const QString kPostWorkSource = QStringLiteral("core/event_hold.cpp");

} // namespace

class TestQueuedCalls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void finds_bare_queued_calls_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("posting_allowed");
        QTest::addColumn<QList<int>>("lines");
        // A call over several lines is reported at the line of the connection type, not where the
        // call starts.
        QTest::newRow("queued invoke over lines")
            << QStringLiteral("void f() {\n    QMetaObject::invokeMethod(\n        this, [] {},\n"
                              "        Qt::QueuedConnection);\n}\n")
            << false << QList<int>{4};
        QTest::newRow("blocking queued connect")
            << QStringLiteral("connect(a, &A::s, b, &B::t, Qt::BlockingQueuedConnection);") << false
            << QList<int>{1};
        QTest::newRow("zero single shot")
            << QStringLiteral("x;\nQTimer::singleShot(0, this, [] {});") << false << QList<int>{2};
        QTest::newRow("zero single shot wrapped")
            << QStringLiteral("QTimer::singleShot(\n    0, &app, [&] {});") << false << QList<int>{1};
        QTest::newRow("zero single shot in ms")
            << QStringLiteral("QTimer::singleShot(0ms, this, f);") << false << QList<int>{1};
        QTest::newRow("zero single shot chrono")
            << QStringLiteral("QTimer::singleShot(std::chrono::milliseconds(0), this, f);") << false
            << QList<int>{1};
        QTest::newRow("event posted")
            << QStringLiteral("QCoreApplication::postEvent(o, e);") << false << QList<int>{1};
        QTest::newRow("event posted by post_work")
            << QStringLiteral("QCoreApplication::postEvent(o, e);") << true << QList<int>{};
        QTest::newRow("timed single shot") << QStringLiteral("QTimer::singleShot(200, this, f);\n"
                                                             "QTimer::singleShot(10ms, this, f);")
                                           << false << QList<int>{};
        QTest::newRow("direct calls") << QStringLiteral("QMetaObject::invokeMethod(this, [] {});\n"
                                                        "connect(a, &A::s, b, &B::t, Qt::DirectConnection);")
                                      << false << QList<int>{};
        QTest::newRow("post_work") << QStringLiteral("post_work(this, [this] { run(); });") << false
                                   << QList<int>{};
        // Matches inside line and block comments are blanked away, and f() after the block comment
        // is plain code.
        QTest::newRow("in comments") << QStringLiteral(
                                            "// not Qt::QueuedConnection\n/* QTimer::singleShot(0, x, y)\n"
                                            "   Qt::QueuedConnection */ f();\n")
                                     << false << QList<int>{};
        // The literal's contents are blanked, so the "//" inside it does not start a comment.
        QTest::newRow("in a text") << QStringLiteral("const char* t = \"Qt::QueuedConnection // \";\ng(0);")
                                   << false << QList<int>{};
        QTest::newRow("after a comment")
            << QStringLiteral("/* a */ x(); // b\nQTimer::singleShot(0, this, f);") << false << QList<int>{2};
    }
    void finds_bare_queued_calls() {
        QFETCH(QString, source);
        QFETCH(bool, posting_allowed);
        QFETCH(QList<int>, lines);
        QCOMPARE(bare_queued_calls(source, posting_allowed), lines);
    }

    void product_makes_none() {
        // The root comes from the TANKDEF_SOURCE_DIR macro, which must expand to a string literal
        // for QStringLiteral.
        const QString root = QStringLiteral(TANKDEF_SOURCE_DIR);
        QStringList found;
        int files = 0;
        for (const QString& folder : kProductFolders) {
            if (!QFileInfo::exists(root + u'/' + folder))
                continue;
            QDirIterator it(root + u'/' + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                // Drops the root and the slash after it, giving the path used in messages and in
                // the exemption check.
                const QString relative = path.mid(root.size() + 1);
                QFile file(path);
                // A file that cannot be opened fails the test and names its path.
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
                ++files;
                for (int line :
                     bare_queued_calls(QString::fromUtf8(file.readAll()), relative == kPostWorkSource))
                    found << QStringLiteral("%1:%2").arg(relative).arg(line);
            }
        }
        // Guards against a wrong root or missing folders: with 50 or fewer files read, an empty
        // result would prove nothing.
        QVERIFY2(files > 50, "the product's sources were not found");
        // Each finding reads "path:line", all joined into one failure message.
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("queued calls outside post_work: ") +
                                             found.join(QStringLiteral(", "))));
    }
};

QTEST_GUILESS_MAIN(TestQueuedCalls)
#include "test_queued_calls.moc"
