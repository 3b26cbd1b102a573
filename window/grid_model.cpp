/*
 * Shows and edits the strapping table through a Qt model that holds a reference to the table
 * record and no copies of its rows. The grid's indices start at 0 while the table's rows and
 * columns count from 1, so data and setData add one before calling the free cell functions. Every
 * change (a refresh, new tank limits, new import marks or a stored edit) runs the table check
 * again through recheck, rebuilds the per-row flags that colour the grid, and emits checked. The
 * number of rows shown is the record's row_count clamped to the table's size.
 */
#include "window/grid_model.h"

#include "core/convert.h"
#include "core/errors.h"
#include "link/protocol.h"
#include "table/table_file.h"

namespace {

// Only columns 1 and 2 and rows 1 through kTableRows count as cells; row 0 is never read or
// written.
bool in_table(int column, int row) {
    return (column == 1 || column == 2) && row >= 1 && row <= limits::kTableRows;
}

} // namespace

QString grid1CellLoaded(const TTankTableRec& table, int column, int row) {
    // Cells outside the table read as empty text.
    if (!in_table(column, row))
        return QString();
    const TStrapRow& cells = table.rows[row];
    return whole_number_text(column == 1 ? cells.level : cells.volume);
}

void grid1CellEdit(TTankTableRec& table, int column, int row, const QString& text) {
    if (!in_table(column, row))
        return;
    // When the conversion fails it raises before the row is touched, so the old value stays.
    const double value = str_to_int(text);
    TStrapRow& cells = table.rows[row];
    (column == 1 ? cells.level : cells.volume) = value;
}

StrapGridModel::StrapGridModel(TTankTableRec& table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table) {}

void StrapGridModel::refresh() {
    beginResetModel();
    // A row count outside the table's rows would make the grid read past them.
    m_rows = qBound(0, m_table.row_count, limits::kTableRows);
    // Runs before the reset ends so that the flag vector already matches the new row count when
    // the view repaints.
    recheck();
    endResetModel();
    Q_EMIT checked();
}

void StrapGridModel::set_tank_limits(double tank_height, double capacity) {
    // A value of zero or less is passed to the check as unknown.
    m_tank_height = tank_height > 0 ? std::optional<double>(tank_height) : std::nullopt;
    m_capacity = capacity > 0 ? std::optional<double>(capacity) : std::nullopt;
    recheck();
    // With no rows, index(m_rows - 1, 1) would be invalid, so nothing is announced.
    if (m_rows > 0)
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, 1), {Qt::BackgroundRole});
    Q_EMIT checked();
}

void StrapGridModel::set_import_marks(std::vector<TStrapRow> imported, std::vector<int> decimal_rows) {
    m_imported = std::move(imported);
    m_decimal_rows = std::move(decimal_rows);
    recheck();
    if (m_rows > 0)
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, 1), {Qt::BackgroundRole});
    Q_EMIT checked();
}

TableCheckInput StrapGridModel::check_input() const {
    TableCheckInput input;
    input.rows.reserve(size_t(m_rows));
    for (int row = 1; row <= m_rows; ++row)
        input.rows.push_back(m_table.rows[row]);
    input.tank_height = m_tank_height;
    input.capacity = m_capacity;
    // decimal_rows counts from 1 while imported is indexed from 0. Example: a mark on row 3 is
    // kept only while table.rows[3] still equals imported[2]; an edit to that row drops it.
    for (int row : m_decimal_rows)
        if (row >= 1 && row <= m_rows && size_t(row) <= m_imported.size() &&
            m_table.rows[row] == m_imported[size_t(row - 1)])
            input.decimal_rows.push_back(row);
    return input;
}

void StrapGridModel::recheck() {
    m_flagged = check_table(check_input());
    m_row_flagged.assign(size_t(m_rows), false);
    // Rows in the check's result count from 1, and the flag vector is indexed by row - 1.
    for (const FlaggedRow& flagged : m_flagged)
        m_row_flagged[size_t(flagged.row - 1)] = true;
}

QColor StrapGridModel::flagged_colour() {
    return QColor(255, 205, 150);
}

void StrapGridModel::set_headings(const QString& level, const QString& volume) {
    m_headings[0] = level;
    m_headings[1] = volume;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 1);
}

int StrapGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int StrapGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant StrapGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows)
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return grid1CellLoaded(m_table, index.column() + 1, index.row() + 1);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    // The size check covers a paint that arrives before recheck has sized the vector.
    if (role == Qt::BackgroundRole && size_t(index.row()) < m_row_flagged.size() &&
        m_row_flagged[size_t(index.row())])
        return flagged_colour();
    return QVariant();
}

bool StrapGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || index.row() >= m_rows)
        return false;
    bool stored = false;
    // The view calls this from its own code: the error box is shown here, and the cell keeps its value.
    run_handler([&] {
        grid1CellEdit(m_table, index.column() + 1, index.row() + 1, value.toString());
        stored = true;
    });
    if (stored) {
        // The edited cell's text is announced first, then the backgrounds of all rows, because the
        // check may have changed flags anywhere.
        Q_EMIT dataChanged(index, index);
        // An edit can flag or clear rows other than its own (the next row's rise, a repetition).
        recheck();
        Q_EMIT dataChanged(this->index(0, 0), this->index(m_rows - 1, 1), {Qt::BackgroundRole});
        Q_EMIT checked();
    }
    return stored;
}

Qt::ItemFlags StrapGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant StrapGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && (section == 0 || section == 1))
        return m_headings[section];
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return QVariant();
}
