#include "core/dialogs.h"
#include "core/widgets/qt_dialogs.h"
#include "tests/support/test_files.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

const QStringList kFilters = {QStringLiteral("Text File (*.txt)"), QStringLiteral("Comma separated (*.csv)"),
                              QStringLiteral("All Files (*.*)")};

// The names the dialog's file list shows for its folder.
QStringList listed_names(QFileDialog* dialog) {
    QStringList names;
    auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!view || !view->model())
        return names;
    const QAbstractItemModel* model = view->model();
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row)
        names << model->index(row, 0, root).data().toString();
    names.sort();
    return names;
}

// Runs `operate` on the modal file dialog once it is open, then lets the call that opened it return.
void when_dialog_opens(const std::function<void(QFileDialog*)>& operate) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, operate] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        operate(dialog);
    });
    poll->start();
}

} // namespace

// The program's own dialogs, as the operator meets them.
class TestQtDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { install_qt_dialogs(); }

    void all_files_filter_shows_a_file_without_a_dot_data() {
        QTest::addColumn<bool>("saving");
        QTest::newRow("import") << false;
        QTest::newRow("export") << true;
    }
    void all_files_filter_shows_a_file_without_a_dot() {
        QFETCH(bool, saving);
        QTemporaryDir dir;
        for (const char* name : {"tabella", "tabella.txt", "livelli.csv"})
            QVERIFY(write_file(dir.filePath(QString::fromLatin1(name)), "00100;00200\r\n"));

        QStringList first_list;
        QStringList all_files_list;
        QString combo_text;
        when_dialog_opens([&](QFileDialog* dialog) {
            // What the list shows is compared below, once the dialog is closed.
            [[maybe_unused]] const bool listed =
                QTest::qWaitFor([&] { return !listed_names(dialog).isEmpty(); }, 10000);
            first_list = listed_names(dialog);
            // The operator picks the last entry of the file type list, by keyboard.
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            if (types) {
                types->setFocus();
                QTest::keyClick(types, Qt::Key_End);
                combo_text = types->currentText();
            }
            [[maybe_unused]] const bool all_listed =
                QTest::qWaitFor([&] { return listed_names(dialog).size() == 3; }, 10000);
            all_files_list = listed_names(dialog);
            dialog->selectFile(dir.filePath(QStringLiteral("tabella")));
            static_cast<QDialog*>(dialog)->accept(); // as the Open or Save button does
        });
        const QString chosen =
            saving ? dialogs().save_file(dir.path(), kFilters) : dialogs().open_file(dir.path(), kFilters);

        QCOMPARE(first_list, QStringList{"tabella.txt"});
        QCOMPARE(combo_text, QStringLiteral("All Files (*.*)"));
        QCOMPARE(all_files_list, (QStringList{"livelli.csv", "tabella", "tabella.txt"}));
        QCOMPARE(chosen, dir.filePath(QStringLiteral("tabella")));
    }
};

QTEST_MAIN(TestQtDialogs)
#include "test_qt_dialogs.moc"
