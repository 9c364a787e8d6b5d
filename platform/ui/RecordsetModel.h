#pragma once

// A table model over a record set, for the grids bound to one.

#include "platform/db/Recordset.h"

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QMetaObject>
#include <QPointer>

namespace ui {

// Shows the current view of a record set (its filter and sort applied): one column per field, the field
// names as headers, one row per visible record. Cells are read from the record set's storage when drawn,
// without moving its cursor; the model copies nothing.
//
// The record set does not announce its changes: whoever changes its rows, filter or sort calls refresh().
// With a selection model bound, the grid's current row and the record set's cursor are one: choosing a
// row in the grid moves the cursor there, and refresh() or showCurrent() put the grid's current row on
// the cursor.
class RecordsetModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordsetModel(QObject* parent = nullptr);
    ~RecordsetModel() override;

    // Shows that record set (not owned; nullptr shows nothing).
    void setRecordset(db::Recordset* recordset);
    db::Recordset* recordset() const { return m_recordset; }

    // Takes up the record set's rows, filter and sort as they are now.
    void refresh();

    // Keeps the selection's current row and the record set's cursor together (nullptr unbinds).
    void bindSelection(QItemSelectionModel* selection);
    // Puts the bound selection's current row on the record set's current row (none when BOF or EOF).
    void showCurrent();

    // The model row of the record set's current row; -1 when the cursor is on no shown row.
    int currentRow() const;
    // Moves the record set's cursor to the record shown in model row `row`.
    void setCurrentRow(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void onCurrentChanged(const QModelIndex& current);

    db::Recordset* m_recordset = nullptr;
    int m_rows = 0;
    int m_columns = 0;
    QPointer<QItemSelectionModel> m_selection;
    QMetaObject::Connection m_selectionConnection;
    bool m_placing = false;
};

} // namespace ui
