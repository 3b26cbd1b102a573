#pragma once

#include "table/table_check.h"

#include <QWidget>

#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class StrapGridModel;

// What a check says about a row, in the window's language: "Row 5: the level does not rise from row 4".
QString describe_issue(int row, const RowIssue& issue, const TableCheckInput& input, int language);
// Every flagged row's reasons, in row order; one line saying nothing was found when no row is flagged.
QStringList describe_check(const std::vector<FlaggedRow>& flagged, const TableCheckInput& input,
                           int language);

// Level against volume for the rows of a table, drawn with a plain painter: one line through the rows in
// their order (so a level that falls back shows as a fold), flagged rows as red marks, and the tank
// height and capacity as dashed lines once they are known.
class CurvePlot : public QWidget {
    Q_OBJECT
public:
    explicit CurvePlot(QWidget* parent = nullptr);
    void set_table(const TableCheckInput& input, const std::vector<FlaggedRow>& flagged, int language);

    // The rows drawn (empty rows are left out) and which of them are flagged, in row order.
    struct Point {
        int row = 0;
        double volume = 0;
        double level = 0;
        bool flagged = false;
        friend bool operator==(const Point&, const Point&) = default;
    };
    const std::vector<Point>& points() const { return m_points; }
    static QColor flagged_mark();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Point> m_points;
    std::optional<double> m_tank_height;
    std::optional<double> m_capacity;
    int m_language = 0;
};

// The small window of the tools menu's "Table curve and check": the curve above, the checks below. It
// follows the grid: every edit, import and read redraws it.
class TableCurveWindow : public QWidget {
    Q_OBJECT
public:
    TableCurveWindow(StrapGridModel& model, QWidget* parent);
    // The window's texts and contents in this language, from the grid as it stands.
    void update_from_grid(int language);
    CurvePlot* plot() const { return m_plot; }
    QListWidget* checks() const { return m_checks; }
    QPushButton* close_button() const { return m_close; }

private:
    StrapGridModel& m_model;
    CurvePlot* m_plot = nullptr;
    QListWidget* m_checks = nullptr;
    QPushButton* m_close = nullptr;
};
