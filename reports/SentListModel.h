#pragma once

// The grid model over the sent-message list: one column per field, the field names as headers, one row per
// send. A cell is read when the grid draws it, so only the pages the grid looks at are ever read.

#include "reports/SentList.h"

#include <QAbstractTableModel>

namespace reports {

class SentListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SentListModel(QObject* parent = nullptr);

    // Shows that list (not owned; nullptr shows nothing).
    void setList(SentList* list);
    // Takes up the list's rows as they are now.
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    SentList* m_list = nullptr;
    int m_rows = 0;
    int m_columns = 0;
};

} // namespace reports
