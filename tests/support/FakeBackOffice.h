#pragma once

// A back office in memory: the company row and the active terminals a test gives, and what the
// page asked of it.

#include "db/BackOffice.h"

#include <QStringList>

#include <stdexcept>

namespace testsupport {

class FakeBackOffice : public db::BackOffice {
public:
    QString databaseName = QStringLiteral("retaguarda:/keru.fdb");
    std::vector<TerminalRow> terminals;
    std::optional<db::CompanyRow> companyRow;
    // activeTerminals() and company() throw std::runtime_error with this text when it is not empty.
    QString error;
    QStringList calls; // "terminals", "company"

    QString location() const override { return databaseName; }
    std::vector<TerminalRow> activeTerminals() override {
        calls << QStringLiteral("terminals");
        fail();
        return terminals;
    }
    std::optional<db::CompanyRow> company() override {
        calls << QStringLiteral("company");
        fail();
        return companyRow;
    }

private:
    void fail() const {
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
    }
};

} // namespace testsupport
