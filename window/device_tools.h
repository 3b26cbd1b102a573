#pragma once

#include "profile/device_session.h"
#include "profile/device_workflows.h"
#include "profile/profile_compare.h"
#include "window/tool_texts.h"

#include <QDialog>
#include <QElapsedTimer>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

// "configuration of channel 2 (B)" in the window's language.
QString tool_item_name(const ProfileItem& item, int language);

// A failed request in the window's language: "Lettura della configurazione del canale 2 (B): nessuna
// risposta." What the link or the port said is kept in its own words; an error that is no DeviceError
// is its own text.
QString device_failure_text(const TankdefError& error, int language);

// The one progress window of a backup, a comparison or a restore. It shows the item in progress of all the
// operation makes, the rows or characters of a table, the time left, and a Cancel button that stops the
// session between two requests, never inside a frame.
class ToolProgress : public QDialog {
    Q_OBJECT
public:
    ToolProgress(QWidget* parent, const QString& title, int language);

    // The session whose requests it counts; `items` is how many the operation makes, `request_offset`
    // how many requests come before the first counted item (the identification).
    void follow(DeviceSession& session, int items, int request_offset);
    // Stops following before the session goes; the window stays up with the last figures.
    void unfollow();
    void report(const SessionProgress& progress);

    QProgressBar* bar() const { return m_bar; }
    QLabel* item_label() const { return m_item; }
    QLabel* detail_label() const { return m_detail; }
    QPushButton* cancel_button() const { return m_cancel; }

protected:
    void reject() override; // Escape and the window's close act as Cancel

private:
    void tick();
    void cancel();

    int m_language;
    DeviceSession* m_session = nullptr;
    int m_items = 0;
    int m_offset = 0;
    double m_fraction = 0; // of the item in progress, from its rows or characters
    int m_fraction_item = 0;
    QLabel* m_item = nullptr;
    QLabel* m_detail = nullptr;
    QLabel* m_time = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_clock;
};

// The plan's differences as they stand after a restore: an item read back as written holds the file's
// value in every writable field; a field the read-back found still differing holds what was read; items
// not written, read-only fields and items never read back keep the value from before.
std::vector<Difference> values_after_restore(const RestoreReport& report);

// The differences of a comparison, or the plan of a restore, as a table a person reads at a glance: the
// item, the value on the device, the value in the file, writable or read-only; a table difference names
// how many rows differ and the first five. A Close button and Esc close it.
class DifferenceWindow : public QWidget {
    Q_OBJECT
public:
    explicit DifferenceWindow(QWidget* parent);
    // `device_column` heads the device's values: before anything was written, or after a restore.
    void show_differences(const QString& title, const std::vector<Difference>& differences, int language,
                          ToolText device_column);
    void show_differences(const QString& title, const std::vector<Difference>& differences, int language);
    QTableWidget* table() const { return m_table; }
    QLabel* summary() const { return m_summary; }
    QPushButton* close_button() const { return m_close; }
    // One row's four texts, for tests and the screenshots.
    QStringList row_texts(int row) const;

private:
    QLabel* m_summary = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_close = nullptr;
};
