#pragma once

#include "core/tipi.h"
#include "table/table_check.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include <optional>
#include <vector>

// The cell texts and cell edits of the strapping-table grid, on a table record; column 1 is the level,
// column 2 the volume, rows count from 1. Other columns and rows outside the table are left alone.
QString grid1CellLoaded(const TTankTableRec& table, int column, int row);
// Raises the integer conversion error for a text that is not a 32-bit whole number; the row keeps its value.
void grid1CellEdit(TTankTableRec& table, int column, int row, const QString& text);

// The grid's model: it holds no rows of its own, only how many of the table's rows the grid shows.
class StrapGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StrapGridModel(TTankTableRec& table, QObject* parent = nullptr);

    // The grid takes the table's row_count rows and repaints.
    void refresh();
    void set_headings(const QString& level, const QString& volume);

    // The table's check, run again whenever the grid changes; flagged rows are coloured.
    // The tank height d7 and capacity d5 of the configuration last read (0 or less: not known).
    void set_tank_limits(double tank_height, double capacity);
    // The rows of the last import and which of them had a decimal separator; a row keeps its mark only
    // while it still holds the imported values (an edit or a read that changes it clears it).
    void set_import_marks(std::vector<TStrapRow> imported, std::vector<int> decimal_rows);
    const std::vector<FlaggedRow>& flagged() const { return m_flagged; }
    TableCheckInput check_input() const;
    static QColor flagged_colour();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // The check ran again: after a refresh, an edit, new limits or new import marks.
    void checked();

private:
    void recheck();

    TTankTableRec& m_table;
    int m_rows = 0;
    QString m_headings[2];
    std::optional<double> m_tank_height;
    std::optional<double> m_capacity;
    std::vector<TStrapRow> m_imported;
    std::vector<int> m_decimal_rows;
    std::vector<FlaggedRow> m_flagged;
    std::vector<bool> m_row_flagged; // by row - 1, for painting
};
