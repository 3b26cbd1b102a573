#include "core/widgets/qt_dialogs.h"

#include "core/dialogs.h"
#include "core/widgets/com_select_form.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QMessageBox>
#include <QPointer>

namespace {

QPointer<QWidget> g_parent;

// "All Files (*.*)" keeps its text; but Qt's own dialog takes the pattern from the text, and where names
// need no dot "*.*" hides every file without one, such as an exported table named "tabella". The filter
// stands for every file, as on Windows.
bool is_all_files(const QString& filter) {
    return filter.endsWith(QStringLiteral("(*.*)"));
}

// The dialog sets its file list's patterns from the chosen filter; for the all-files filter they are
// replaced by one that matches every name. The proxy is only the documented way to the dialog's list.
void let_all_files_match_everything(QFileDialog& dialog) {
    auto* proxy = new QIdentityProxyModel(&dialog);
    dialog.setProxyModel(proxy);
    auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
    if (!files)
        return;
    const auto apply = [files](const QString& filter) {
        if (is_all_files(filter))
            files->setNameFilters({QStringLiteral("*")});
    };
    // The dialog has set the chosen filter's patterns by the time it reports the choice.
    QObject::connect(&dialog, &QFileDialog::filterSelected, files, apply);
    apply(dialog.selectedNameFilter());
}

class QtDialogs final : public Dialogs {
public:
    bool confirm(const QString& text) override {
        return QMessageBox::question(dialog_parent(), program_title(), text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    void message(const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, program_title(), text, QMessageBox::Ok, dialog_parent());
        box.exec();
    }
    void error(const QString& text) override {
        QMessageBox box(QMessageBox::Critical, program_title(), text, QMessageBox::Ok, dialog_parent());
        box.exec();
    }
    QString open_file(const QString& folder, const QStringList& filters) override {
        return run_file_dialog(QFileDialog::AcceptOpen, folder, filters);
    }
    QString save_file(const QString& folder, const QStringList& filters) override {
        return run_file_dialog(QFileDialog::AcceptSave, folder, filters);
    }
    std::optional<QString> choose_port(const QStringList& entries) override {
        return TComSelectForm::ask(entries);
    }

private:
    static QString run_file_dialog(QFileDialog::AcceptMode mode, const QString& folder,
                                   const QStringList& filters) {
        // A path that is no folder opens its folder with its name proposed.
        const QFileInfo start(folder);
        const bool proposed = !folder.isEmpty() && !start.isDir();
        QFileDialog dialog(dialog_parent(), QString(), proposed ? start.absolutePath() : folder);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // The export replaces a file without asking and adds no extension of its own.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setAcceptMode(mode);
        // A typed name that does not exist reaches the caller, which reports "File not found".
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(filters);
        if (!filters.isEmpty())
            dialog.selectNameFilter(filters.front());
        let_all_files_match_everything(dialog);
        if (proposed)
            dialog.selectFile(start.fileName());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().front();
    }
};

} // namespace

void install_qt_dialogs() {
    static QtDialogs instance;
    set_program_dialogs(&instance);
}

void set_dialog_parent(QWidget* parent) {
    g_parent = parent;
}

QWidget* dialog_parent() {
    return g_parent.data();
}
