#pragma once

#include <QDialog>
#include <QStringList>

#include <optional>

class QComboBox;
class QPushButton;

// The "Select Port" dialog that opening with no port chosen shows.
class TComSelectForm : public QDialog {
    Q_OBJECT
public:
    explicit TComSelectForm(const QStringList& entries, QWidget* parent = nullptr);

    // The confirmed entry, or nothing for Cancel, a closed dialog or an empty list.
    std::optional<QString> chosen() const;
    // Shows the dialog modally, centred on the screen.
    static std::optional<QString> ask(const QStringList& entries);

    QComboBox* PortsComboBox = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* AbortBtn = nullptr;
};
