#pragma once

// A table model over a record set, for the grids bound to one.

#include <QAbstractTableModel>

namespace db {
class Recordset;
}

namespace ui {

class RecordsetModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordsetModel(QObject* parent = nullptr);

    // Shows that record set (not owned; nullptr shows nothing).
    void setRecordset(db::Recordset* recordset);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    db::Recordset* m_recordset = nullptr;
};

} // namespace ui
