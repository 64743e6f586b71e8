/*
 * Runs the two reads in a std::async task and keeps their arguments beside the future, so that a
 * caller can ask serves before take collects the result.
 */
#include "nfce/BookPrefetch.h"

#include <utility>

BookPrefetch::BookPrefetch(std::unique_ptr<db::PosBook> reader, const QString& location, const QDate& from,
                           const QDate& to)
    : m_location(location), m_from(from), m_to(to) {
    m_result = std::async(std::launch::async, [reader = std::move(reader), location, from, to]() {
        // Set up before connect, so that disconnect also runs when connect or one of the reads
        // throws.
        struct Disconnect {
            db::PosBook& reader;
            ~Disconnect() { reader.disconnect(); }
        } disconnect{*reader};
        reader->connect(location);
        Result r;
        r.book = reader->salesBook(from, to);
        r.groups = reader->itemGroups(from, to);
        return r;
    });
}

BookPrefetch::~BookPrefetch() {
    if (m_result.valid())
        m_result.wait();
}

bool BookPrefetch::serves(const QString& location, const QDate& from, const QDate& to) const {
    return m_result.valid() && location == m_location && from == m_from && to == m_to;
}

BookPrefetch::Result BookPrefetch::take() {
    return m_result.get();
}
