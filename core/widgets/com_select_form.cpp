/*
 * Builds a modal dialog that lists port names in a combo box and hands back the one confirmed with
 * OK. `ask` builds the form, sizes it and centres it on the primary screen's free area. It then
 * runs the form modally and reads the outcome through `chosen`, which checks the dialog's result
 * before the combo box.
 */
#include "core/widgets/com_select_form.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TComSelectForm::TComSelectForm(const QStringList& entries, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ComSelectForm"));
    setWindowTitle(QStringLiteral("Select Port"));

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    auto* text = new QLabel(
        QStringLiteral("The configured serial port is not valid.\nPlease choose another port."), frame);
    auto* frame_layout = new QVBoxLayout(frame);
    frame_layout->addWidget(text);

    PortsComboBox = new QComboBox(this);
    PortsComboBox->setObjectName(QStringLiteral("PortsComboBox"));
    PortsComboBox->setEditable(false);
    PortsComboBox->addItems(entries);
    // Preselecting the first entry means OK alone returns it; an empty list leaves the index at
    // -1.
    if (!entries.isEmpty())
        PortsComboBox->setCurrentIndex(0);

    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    // As the default button, OK is pressed by Enter.
    OkBtn->setDefault(true);
    AbortBtn = new QPushButton(QStringLiteral("Cancel"), this);
    AbortBtn->setObjectName(QStringLiteral("AbortBtn"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(AbortBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(PortsComboBox);
    layout->addLayout(buttons);

    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(AbortBtn, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<QString> TComSelectForm::chosen() const {
    // Cancel or closing the window leaves the result at Rejected, so no entry is returned even if
    // one is selected.
    if (result() != QDialog::Accepted || PortsComboBox->count() == 0 || PortsComboBox->currentIndex() < 0)
        return std::nullopt;
    return PortsComboBox->currentText();
}

std::optional<QString> TComSelectForm::ask(const QStringList& entries) {
    TComSelectForm form(entries);
    // Sizing first makes the frame geometry used for centring match the laid-out dialog.
    form.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = form.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        form.move(frame.topLeft());
    }
    // The return value is not needed here: `chosen` reads the same result that accept or reject
    // stored.
    form.exec();
    return form.chosen();
}
