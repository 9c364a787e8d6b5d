#include "platform/ui/RecordsetModel.h"

namespace ui {

RecordsetModel::RecordsetModel(QObject* parent) : QAbstractTableModel(parent) {}

void RecordsetModel::setRecordset(db::Recordset* recordset) {
    beginResetModel();
    m_recordset = recordset;
    endResetModel();
}

int RecordsetModel::rowCount(const QModelIndex&) const {
    return 0;
}

int RecordsetModel::columnCount(const QModelIndex&) const {
    return 0;
}

QVariant RecordsetModel::data(const QModelIndex&, int) const {
    return {};
}

} // namespace ui
