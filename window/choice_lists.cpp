#include "window/choice_lists.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include <optional>

namespace {

// The line edit of an editable box emits its own signals; both are quiet during a program change.
class QuietChange {
public:
    explicit QuietChange(QComboBox* combo)
        : m_combo(combo),
          m_edit(combo->lineEdit() ? std::optional<QSignalBlocker>(combo->lineEdit()) : std::nullopt) {}

private:
    QSignalBlocker m_combo;
    std::optional<QSignalBlocker> m_edit;
};

} // namespace

void rebuild_list(QComboBox* combo, const QStringList& entries) {
    const QuietChange quiet(combo);
    const QString shown = combo->currentText();
    combo->clear();
    combo->addItems(entries);
    // Adding to an empty box chooses its first entry; the rebuilt list has none chosen.
    combo->setCurrentIndex(-1);
    combo->setEditText(shown);
}

void set_position(QComboBox* combo, qint64 position) {
    const QuietChange quiet(combo);
    const int index = position >= 0 && position < combo->count() ? int(position) : -1;
    combo->setCurrentIndex(index);
    if (index < 0)
        combo->setEditText(QString());
}

void make_editable_list(QComboBox* combo) {
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Completion would change the text behind the operator's back; the typed text is what counts.
    combo->setCompleter(nullptr);
    // Qt's box chooses the entry matching its text whenever its line edit finishes editing, which
    // includes the focus merely passing through it; the position is the operator's and the program's.
    QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
    QObject::disconnect(combo->lineEdit(), &QLineEdit::returnPressed, combo, nullptr);
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo, [combo](const QString& text) {
        const QuietChange quiet(combo);
        const int cursor = combo->lineEdit()->cursorPosition();
        combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
        combo->setEditText(text);
        combo->lineEdit()->setCursorPosition(cursor);
    });
}

void on_operator_change(QComboBox* combo, QObject* context, const std::function<void()>& handler) {
    QObject::connect(combo, &QComboBox::textActivated, context, [handler](const QString&) { handler(); });
    // Connected after make_editable_list's own slot, so the handler sees the position of the typed text.
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, context,
                     [handler](const QString&) { handler(); });
}
