/*
 * Adapts a SentList to a Qt table model. refresh reads the row and column counts once, inside a
 * model reset, and data fetches each cell through the list's valueAt only when the view asks for
 * it. Opening or closing the list therefore shows in the grid only after refresh is called again.
 */
#include "reports/SentListModel.h"

#include <algorithm>
#include <climits>
#include <exception>

namespace reports {

SentListModel::SentListModel(QObject* parent) : QAbstractTableModel(parent) {}

void SentListModel::setList(SentList* list) {
    m_list = list;
    refresh();
}

void SentListModel::refresh() {
    beginResetModel();
    m_rows = 0;
    m_columns = 0;
    if (m_list != nullptr && m_list->isOpen()) {
        // Qt counts rows in int, so a list longer than INT_MAX shows only its first INT_MAX rows.
        m_rows = static_cast<int>(std::min<long>(m_list->recordCount(), INT_MAX));
        m_columns = m_list->fieldCount();
    }
    endResetModel();
}

int SentListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int SentListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

QVariant SentListModel::data(const QModelIndex& index, int role) const {
    // The index is checked against the counts cached at the last refresh, not against the list's
    // current state; a row the list then refuses is caught below.
    if (role != Qt::DisplayRole || m_list == nullptr || !index.isValid() || index.row() >= m_rows ||
        index.column() >= m_columns) {
        return {};
    }
    try {
        const auto value = m_list->valueAt(index.row(), index.column());
        if (!value) {
            return {};
        }
        // The list's view stays valid only until its next call, so the text is copied into a
        // QString at once.
        return QString::fromUtf8(value->data(), static_cast<qsizetype>(value->size()));
    } catch (const std::exception&) {
        // A page that cannot be read (the database closed meanwhile) draws empty.
        return {};
    }
}

QVariant SentListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_list != nullptr && section >= 0 &&
        section < m_columns) {
        return QString::fromStdString(m_list->fieldDef(section).name);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags SentListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace reports
