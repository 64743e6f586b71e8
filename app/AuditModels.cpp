/*
 * Turns the audit's findings, day summaries and terminal summaries into table models, and narrows
 * the findings by severity and code. Each setter swaps the whole data set inside a model reset,
 * after which the views ask again for counts, headings and cells. Most cell texts come from the
 * field lists of audit::report, picked by column number, so the column order here has to match
 * those lists. The filter reads the findings straight from its source model and sorts by a role of
 * its own.
 */
#include "app/AuditModels.h"

#include "audit/AuditReport.h"
#include "audit/CodeLabels.h"
#include "report/Report.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace {

// The order ties several places together: findingHeading() indexes its names by it, data() picks
// the report's fields by it, and AuditTab moves column 8, the message, by number. FindingColumns
// comes last and so equals the number of columns, 9.
enum FindingColumn { Severity, Code, Cnpj, Model, Series, Number, Key, File, Message, FindingColumns };

QString findingHeading(int c) {
    static const char16_t* const names[] = {u"Gravidade", u"Achado", u"CNPJ",    u"Modelo",  u"Série",
                                            u"Número",    u"Chave",  u"Arquivo", u"Mensagem"};
    return QString::fromUtf16(names[c]);
}

// The day itself and three pairs of count and total make 7; the book and the EFD add a pair each.
constexpr int kDayColumns = 7;
constexpr int kBookColumns = 2;

constexpr int kEfdColumns = 2;

// The heading of column `c`: the day's columns, the book's (withBook), the EFD's (withEfd).
QString dayHeading(int c, bool withBook) {
    static const char16_t* const names[] = {
        u"Dia",       u"Autorizadas",     u"Total autorizadas", u"Canceladas",    u"Total canceladas",
        u"Pendentes", u"Total pendentes", u"Vendas no livro",   u"Total do livro"};
    static const char16_t* const efd[] = {u"NFC-e na EFD", u"Total na EFD"};
    // The EFD pair follows whatever comes before it. With the book it starts at 7 + 2 = 9, so
    // column 9 is efd[0] and column 7 is the book's count; without the book it starts at 7, so
    // column 7 is efd[0].
    const int efdFrom = kDayColumns + (withBook ? kBookColumns : 0);
    return c >= efdFrom ? QString::fromUtf16(efd[c - efdFrom]) : QString::fromUtf16(names[c]);
}

QColor severityColour(audit::Severity s) {
    switch (s) {
    case audit::Severity::Error:
        return QColor(176, 0, 0);
    case audit::Severity::Warning:
        return QColor(160, 96, 0);
    // Info leaves the switch and takes the colour below, as would a value outside the enum.
    case audit::Severity::Info:
        break;
    }
    return QColor(0, 0, 128);
}

} // namespace

// ---- findings ---------------------------------------------------------------------------------

void AuditFindingsModel::setFindings(std::vector<audit::Finding> findings) {
    // The data may change only between these two calls: views and the filter drop their old
    // indexes and read the rows again afterwards.
    beginResetModel();
    m_findings = std::move(findings);
    endResetModel();
}

int AuditFindingsModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent, which means a cell, gets 0.
    return parent.isValid() ? 0 : static_cast<int>(m_findings.size());
}

int AuditFindingsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FindingColumns;
}

QVariant AuditFindingsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const audit::Finding& f = m_findings[static_cast<std::size_t>(index.row())];
    const int c = index.column();
    // The tip repeats the cell's text, so a text cut off by a narrow column can still be read.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        if (c == Severity)
            return audit::severityCaption(f.severity);
        if (c == Code) // the label for the person; the code, as the exports write it, in the tip
            return role == Qt::DisplayRole ? audit::codeLabel(f.code) : f.code;
        if (c == Cnpj)
            return report::formatCnpj(f.cnpj);
        return audit::report::findingFields(f).value(c);
    }
    // Sorting compares these values, not the texts: number 9 comes before 10, where text would put
    // "10" first. Severities sort by their enum value, and the number column by numberFrom alone.
    if (role == SortRole) {
        switch (c) {
        case Severity:
            return static_cast<int>(f.severity);
        case Model:
            return f.model;
        case Series:
            return f.series;
        case Number:
            return static_cast<qlonglong>(f.numberFrom);
        default:
            return audit::report::findingFields(f).value(c);
        }
    }
    if (role == Qt::ForegroundRole && c == Severity)
        return QBrush(severityColour(f.severity));
    if (role == Qt::TextAlignmentRole && (c == Model || c == Series || c == Number))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant AuditFindingsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FindingColumns)
        return findingHeading(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

AuditFindingsFilter::AuditFindingsFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    // Without this the proxy would sort by the display texts.
    setSortRole(AuditFindingsModel::SortRole);
}

void AuditFindingsFilter::setSeverity(std::optional<audit::Severity> severity) {
    m_severity = severity;
    // Makes the proxy run filterAcceptsRow() again for its rows; a changed condition has no effect
    // on the view until then.
    invalidateFilter();
}

void AuditFindingsFilter::setCode(const QString& code) {
    m_code = code;
    invalidateFilter();
}

bool AuditFindingsFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    // The cast is unchecked, so the source model must be an AuditFindingsModel.
    const auto* model = static_cast<const AuditFindingsModel*>(sourceModel());
    const audit::Finding& f = model->findings()[static_cast<std::size_t>(sourceRow)];
    // Both conditions must hold, and an unset one lets every row pass. The code is compared, not
    // the label shown in the grid.
    return (!m_severity || f.severity == *m_severity) && (m_code.isEmpty() || f.code == m_code);
}

// ---- days -------------------------------------------------------------------------------------

void AuditDaysModel::setDays(std::vector<audit::DaySummary> days, bool withBook, bool withEfd) {
    beginResetModel();
    m_days = std::move(days);
    // The flags decide the number of columns, so they have to change within the same reset as the
    // rows.
    m_withBook = withBook;
    m_withEfd = withEfd;
    endResetModel();
}

// Added up anew on each call, so there is no stored sum to keep in step with m_days. The day of
// the result stays as DaySummary creates it; data() writes "Total" over that field. A further pair
// of figures has to be added here as well as to the headings.
audit::DaySummary AuditDaysModel::total() const {
    audit::DaySummary t;
    for (const audit::DaySummary& d : m_days) {
        t.authorised.count += d.authorised.count;
        t.authorised.total += d.authorised.total;
        t.cancelled.count += d.cancelled.count;
        t.cancelled.total += d.cancelled.total;
        t.pending.count += d.pending.count;
        t.pending.total += d.pending.total;
        t.book.count += d.book.count;
        t.book.total += d.book.total;
        t.efd.count += d.efd.count;
        t.efd.total += d.efd.total;
    }
    return t;
}

int AuditDaysModel::rowCount(const QModelIndex& parent) const {
    // 30 days give 31 rows, the last one the total. Without days there is no total row either.
    return parent.isValid() || m_days.empty() ? 0 : static_cast<int>(m_days.size()) + 1;
}

int AuditDaysModel::columnCount(const QModelIndex& parent) const {
    // 7 columns alone, 9 with either the book or the EFD, 11 with both.
    return parent.isValid() ? 0 : kDayColumns + (m_withBook ? kBookColumns : 0) + (m_withEfd ? kEfdColumns : 0);
}

QVariant AuditDaysModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // The row after the last day has no entry in m_days, so it must be told apart before m_days is
    // indexed.
    const bool totalRow = index.row() == static_cast<int>(m_days.size());
    if (role == Qt::DisplayRole) {
        QStringList fields = audit::report::dayFields(
            totalRow ? total() : m_days[static_cast<std::size_t>(index.row())], m_withBook, m_withEfd);
        if (totalRow)
            fields[0] = QStringLiteral("Total");
        return fields.value(index.column());
    }
    if (role == Qt::TextAlignmentRole && index.column() > 0)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::FontRole && totalRow) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return {};
}

QVariant AuditDaysModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The bound is the current column count, as dayHeading() does not check its index and would
    // read past its arrays.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return dayHeading(section, m_withBook);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- terminals --------------------------------------------------------------------------------

void AuditTerminalsModel::setTerminals(std::vector<audit::TerminalSummary> terminals) {
    beginResetModel();
    m_terminals = std::move(terminals);
    endResetModel();
}

int AuditTerminalsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_terminals.size());
}

int AuditTerminalsModel::columnCount(const QModelIndex& parent) const {
    // The count comes from the report's own heading list, so a column added there appears here
    // without a change.
    return parent.isValid() ? 0 : static_cast<int>(audit::report::terminalsHeading().size());
}

QVariant AuditTerminalsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const audit::TerminalSummary& t = m_terminals[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return audit::report::terminalFields(t).value(index.column());
    // Columns 1 to 5 are aligned right; the first and those from 6 on keep the default.
    if (role == Qt::TextAlignmentRole && index.column() > 0 && index.column() < 6)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // No column test here: the whole row turns red when the terminal's book could not be reached.
    if (role == Qt::ForegroundRole && !t.reached)
        return QBrush(QColor(0xB0, 0x00, 0x20));
    return {};
}

QVariant AuditTerminalsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // value() gives an empty string for a section outside the list.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return audit::report::terminalsHeading().value(section);
    return {};
}
