#pragma once

#include "db/PosBook.h"

#include <QDate>
#include <QString>

#include <future>
#include <memory>
#include <vector>

// The period's sales book and its item groups, read on a thread of their own through a reader with
// its own connection while the page scans the folder; the page takes them when it reaches the book.
// Reading is all it does: the database sees one more read-only connection, nothing else.
class BookPrefetch {
public:
    struct Result {
        std::vector<db::PosBookSale> book;
        db::PosItemGroups groups;
    };

    // Starts at once: connects `reader` to `location`, reads the book and the item groups of
    // `from`..`to`, disconnects.
    BookPrefetch(std::unique_ptr<db::PosBook> reader, const QString& location, const QDate& from, const QDate& to);
    // Waits for the thread (a run that stopped early leaves it to finish).
    ~BookPrefetch();
    BookPrefetch(const BookPrefetch&) = delete;
    BookPrefetch& operator=(const BookPrefetch&) = delete;

    // Whether it reads what a run of `location` over `from`..`to` needs.
    bool serves(const QString& location, const QDate& from, const QDate& to) const;
    // Waits and hands the rows over, or throws the reader's error. Once.
    Result take();

private:
    QString m_location;
    QDate m_from, m_to;
    std::future<Result> m_result;
};
