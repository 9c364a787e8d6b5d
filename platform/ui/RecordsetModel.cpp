/*
 * Maps the visible records of a record set onto table rows, reading each cell from the record set
 * only when it is drawn, and keeps a bound selection model's current row and the record set's
 * cursor in step both ways. refresh() takes the row and column counts from the record set, then
 * showCurrent() places the grid's current row on the cursor; a current-row change made in the grid
 * moves the cursor, except while showCurrent() is placing it. Record set positions count from 1,
 * model rows from 0. Any exception from the record set ends as an empty or unchanged result rather
 * than reaching Qt.
 */
#include "platform/ui/RecordsetModel.h"

#include <algorithm>
#include <climits>
#include <exception>

namespace ui {

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

RecordsetModel::RecordsetModel(QObject* parent) : QAbstractTableModel(parent) {}

RecordsetModel::~RecordsetModel() {
    QObject::disconnect(m_selectionConnection);
}

void RecordsetModel::setRecordset(db::Recordset* recordset) {
    m_recordset = recordset;
    refresh();
}

void RecordsetModel::refresh() {
    beginResetModel();
    m_rows = 0;
    m_columns = 0;
    if (m_recordset != nullptr && m_recordset->isOpen()) {
        try {
            // Qt counts rows in int, so a larger record count is capped at INT_MAX rows.
            m_rows = static_cast<int>(std::min<long>(m_recordset->recordCount(), INT_MAX));
            m_columns = m_recordset->fieldCount();
        } catch (const std::exception&) {
            m_rows = 0;
            m_columns = 0;
        }
    }
    endResetModel();
    showCurrent();
}

void RecordsetModel::bindSelection(QItemSelectionModel* selection) {
    // Drops the earlier selection's connection first, so the model only ever follows one
    // selection.
    QObject::disconnect(m_selectionConnection);
    m_selection = selection;
    if (selection != nullptr) {
        m_selectionConnection =
            connect(selection, &QItemSelectionModel::currentChanged, this,
                    [this](const QModelIndex& current, const QModelIndex&) { onCurrentChanged(current); });
        showCurrent();
    }
}

void RecordsetModel::showCurrent() {
    if (m_selection == nullptr || m_selection->model() != this) {
        return;
    }
    const int row = currentRow();
    m_placing = true;
    if (row < 0) {
        m_selection->clearCurrentIndex();
        m_selection->clearSelection();
    } else {
        const QModelIndex current = m_selection->currentIndex();
        // Keeps the column the user was on; column 0 when there is no current index yet.
        const int column = current.isValid() ? current.column() : 0;
        m_selection->setCurrentIndex(index(row, column),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    m_placing = false;
}

int RecordsetModel::currentRow() const {
    if (m_recordset == nullptr || !m_recordset->isOpen()) {
        return -1;
    }
    try {
        const long position = m_recordset->absolutePosition();
        // Position 3 gives model row 2; 0, or a position past the rows counted at the last
        // refresh, gives -1.
        return position >= 1 && position <= m_rows ? static_cast<int>(position - 1) : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

void RecordsetModel::setCurrentRow(int row) {
    if (m_recordset == nullptr || row < 0 || row >= m_rows) {
        return;
    }
    try {
        m_recordset->setAbsolutePosition(row + 1);
    } catch (const std::exception&) {
        // The rows changed behind the model's back; the cursor stays where it was.
    }
}

void RecordsetModel::onCurrentChanged(const QModelIndex& current) {
    // While showCurrent() is setting the index, the signal it causes must not move the cursor back
    // onto the row being placed.
    if (!m_placing && current.isValid()) {
        setCurrentRow(current.row());
    }
}

int RecordsetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int RecordsetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

QVariant RecordsetModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || m_recordset == nullptr || !index.isValid() || index.row() >= m_rows ||
        index.column() >= m_columns) {
        return {};
    }
    try {
        const auto value = m_recordset->valueAt(index.row() + 1, index.column());
        if (!value) {
            return {};
        }
        return fromUtf8(*value);
    } catch (const std::exception&) {
        // A row deleted since the last refresh draws empty.
        return {};
    }
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_recordset != nullptr && section >= 0 &&
        section < m_columns) {
        try {
            return fromUtf8(m_recordset->fieldDef(section).name);
        } catch (const std::exception&) {
            return {};
        }
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RecordsetModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace ui
