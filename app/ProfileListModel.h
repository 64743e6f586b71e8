#pragma once

#include "db/Profiles.h"

#include <QAbstractTableModel>

#include <vector>

// The profile grid's model: columns "#" (id) and "RAZÃO SOCIAL" (razao) of the form's rows.
class ProfileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ProfileListModel(const std::vector<db::EmpresaRow>& rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The rows changed: the view reads them again.
    void reload();

private:
    const std::vector<db::EmpresaRow>& m_rows;
};
