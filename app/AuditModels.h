#pragma once

#include "audit/AuditResult.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include <optional>
#include <vector>

// The audit's findings and day summary as Qt models for the "Auditoria" tab. The models hold the
// result's plain data; the views only show it.

// One row per finding: severity, code, CNPJ, model, series, number, key, file, message. The sort
// role gives numbers as numbers and severities in their order (error first).
class AuditFindingsModel : public QAbstractTableModel {
public:
    static constexpr int SortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    void setFindings(std::vector<audit::Finding> findings);
    const std::vector<audit::Finding>& findings() const { return m_findings; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<audit::Finding> m_findings;
};

// The findings shown: all, or those of one severity and/or one code.
class AuditFindingsFilter : public QSortFilterProxyModel {
public:
    explicit AuditFindingsFilter(QObject* parent = nullptr);

    void setSeverity(std::optional<audit::Severity> severity);
    void setCode(const QString& code); // empty: every code

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    std::optional<audit::Severity> m_severity;
    QString m_code;
};

// One row per day, then a total row: day, authorised count and total, cancelled count and total,
// pending count and total; `withBook`, also the book's count and total.
class AuditDaysModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setDays(std::vector<audit::DaySummary> days, bool withBook = false, bool withEfd = false);
    const std::vector<audit::DaySummary>& days() const { return m_days; }
    // The total of every day.
    audit::DaySummary total() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<audit::DaySummary> m_days;
    bool m_withBook = false;
    bool m_withEfd = false;
};

// One row per terminal whose book the audit read: the fields of terminals.csv.
class AuditTerminalsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setTerminals(std::vector<audit::TerminalSummary> terminals);
    const std::vector<audit::TerminalSummary>& terminals() const { return m_terminals; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<audit::TerminalSummary> m_terminals;
};
