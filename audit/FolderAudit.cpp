/*
 * Audits a folder in two stages: worker threads turn each listed item into ReadFile values, then
 * one thread merges them into a single AuditResult. runAudit lists the folder, has readAll call
 * readItem for each item, flattens the results in listing order and hands them to assemble. The
 * Assembler first takes in every file, because an event or voided range may be read before the
 * document it concerns, and only then derives states, conflicts, gaps and summaries. Workers share
 * just an item counter, a mutex-guarded tally and the cancel flag.
 */
#include "audit/FolderAudit.h"

#include "audit/Checks.h"
#include "util/Regional.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_map>

namespace audit {

namespace {

// ---- reading --------------------------------------------------------------------------------

std::vector<std::vector<ReadFile>> readAll(const std::vector<IntakeItem>& items, const AuditOptions& options,
                                           const AuditProgress& progress, const std::atomic<bool>* cancel) {
    const int n = static_cast<int>(items.size());
    // Sized up front so that each worker writes only to the slot of its own item, without a lock,
    // and the order of results follows the items, not the timing of the threads.
    std::vector<std::vector<ReadFile>> results(items.size());
    int threads =
        options.threads > 0 ? options.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Never more threads than items, and at least one: 8 threads for 3 items become 3, and an
    // empty folder still starts one worker, which finds nothing to do and leaves.
    threads = std::max(1, std::min(threads, n));

    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    int done = 0;
    // Relaxed order is enough because the flag carries no other data; the results are handed over
    // by the joins below.
    const auto stopped = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    const auto work = [&] {
        for (;;) {
            // The atomic increment gives each index to exactly one worker. Every worker ends by
            // drawing an index past the last item, or by seeing the cancel flag.
            const int i = next.fetch_add(1);
            if (i >= n || stopped())
                break;
            const IntakeItem& item = items[static_cast<std::size_t>(i)];
            std::vector<ReadFile>& result = results[static_cast<std::size_t>(i)];
            try {
                // An exception that escaped a thread function would end the whole process, so it
                // is turned into an unreadable entry for this item.
                result = readItem(item, options.limits, cancel);
            } catch (const std::exception& e) { // out of memory: the file is reported, the run goes on
                // Drops the members of a ZIP that were already read, so the item is reported
                // either by its contents or by its failure, not by half of each.
                result.clear();
                result.push_back(unreadableFile(item.relative, QString::fromUtf8(e.what())));
            }
            std::lock_guard lock(mutex);
            ++done;
            if (done == n)
                changed.notify_one();
        }
        // A worker also wakes the waiting thread when it leaves, so a cancelled run is noticed
        // without sitting out the full wait.
        std::lock_guard lock(mutex);
        changed.notify_one();
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(work);
    // This thread only reports progress, a few times a second, until every worker is through.
    {
        std::unique_lock lock(mutex);
        int reported = -1;
        while (done < n && !stopped()) {
            if (progress && done != reported) {
                reported = done;
                const int now = done;
                // The callback runs on the calling thread with the mutex released; otherwise a
                // slow one would hold up every worker at its next finished item. The count is
                // copied first because it may change meanwhile.
                lock.unlock();
                progress(now, n);
                lock.lock();
            }
            // The timeout limits how often progress is reported, since single items do not notify.
            // A spurious wake-up is harmless, as the loop tests its condition again.
            changed.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
    // The workers use locals of this function by reference, so they must have ended before it
    // returns, even after a cancel. Joining also makes their writes to the results visible here.
    for (std::thread& t : workers)
        t.join();
    // The loop can end before the last count was reported, so completion is reported separately.
    if (progress && !stopped())
        progress(n, n);
    return results;
}

// ---- putting together -----------------------------------------------------------------------

QString dateText(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// Leaves issuer, model, series and number at their defaults, as nothing in the file is known to
// supply them.
Finding fileFinding(const ReadFile& f, const char* code, const QString& message) {
    Finding out;
    out.code = QLatin1String(code);
    out.severity = severityOf(out.code);
    out.file = f.file;
    out.message = message;
    return out;
}

// Issuer, model and series, and number, of an access key (when it is one).
void fromKey(const QString& key, Finding& f) {
    // The key is kept even when it is malformed, so the report can still show it; only the fields
    // cut from it are left unset.
    f.key = key;
    if (!checks::isAccessKey(key))
        return;
    // Positions count from 0 in the 44 digits: issuer at 6, model at 20, series at 22, number at
    // 25. The conversions drop leading zeros, so "001" gives series 1 and "000000101" gives number
    // 101.
    f.cnpj = key.mid(6, 14);
    f.model = key.mid(20, 2).toInt();
    f.series = key.mid(22, 3).toInt();
    f.numberFrom = f.numberTo = key.mid(25, 9).toLongLong();
}

Finding eventFinding(const ReadEvent& e, const char* code, const QString& message) {
    Finding f;
    f.code = QLatin1String(code);
    f.severity = severityOf(f.code);
    fromKey(e.key, f);
    f.file = e.file;
    f.message = message;
    return f;
}

Finding voidedFinding(const ReadVoided& v, const char* code, const QString& message) {
    Finding f;
    f.code = QLatin1String(code);
    f.severity = severityOf(f.code);
    f.cnpj = v.cnpj;
    f.model = v.model;
    f.series = v.series;
    f.numberFrom = v.from;
    f.numberTo = v.to;
    f.file = v.file;
    f.message = message;
    return f;
}

QString eventName(int type) {
    switch (type) {
    case 110111:
        return QStringLiteral("cancelamento (110111)");
    case 110112:
        return QStringLiteral("cancelamento por substituição (110112)");
    case 110110:
        return QStringLiteral("carta de correção (110110)");
    case 110140:
        return QStringLiteral("EPEC (110140)");
    // Any other type is shown by its bare number, so a new event type needs no change here.
    default:
        return QString::number(type);
    }
}

// "cStat 573, Rejeição: Duplicidade de Evento".
QString statusText(int status, const QString& motive) {
    const QString code = QStringLiteral("cStat %1").arg(status);
    return motive.isEmpty() ? code : code + QStringLiteral(", ") + motive;
}

// A document with its copies counted once.
struct Kept {
    AuditDocument document;
    std::vector<Finding> findings;
    // Set by applyEvents and turned into the document's state by stateFindings; the file named is
    // that of the first registered cancellation met.
    bool cancelledByEvent = false;
    QString cancellationFile;
};

// A copy with a protocol wins over one without; otherwise the first read stays.
bool better(const AuditDocument& candidate, const AuditDocument& kept) {
    // A protocolStatus of 0 stands for no protocol. Any other status counts as one, even a
    // refusal, and between two copies that both have one the earlier stays.
    return candidate.protocolStatus != 0 && kept.protocolStatus == 0;
}

using SeriesKey = std::tuple<QString, int, int>; // issuer, model, series

// Both ends belong to the range.
struct Range {
    std::int64_t from, to;
    QString file;
};

QString rangeText(std::int64_t from, std::int64_t to) {
    return from == to ? QString::number(from) : QString::number(from) + QChar(0x2013) + QString::number(to);
}

// Merges the read files into one result. Serves a single run, since run() moves the result out,
// and keeps only a reference to the options, which must outlive it.
class Assembler {
public:
    Assembler(const AuditOptions& options) : m_options(options) {}

    AuditResult run(std::vector<ReadFile>& files) {
        std::size_t documents = 0;
        for (const ReadFile& f : files)
            documents += f.documents.size();
        // Copies are merged, so this is an upper limit that spares the vector from growing while
        // documents are taken.
        m_kept.reserve(documents);
        // Each file is given back once its contents are taken: the folder's documents are not held
        // twice.
        for (ReadFile& f : files) {
            take(f);
            f = ReadFile();
        }
        std::vector<ReadFile>().swap(files);
        // The order of these steps matters. Events need all documents indexed, stateFindings needs
        // the cancellations, numbering needs the ranges from applyVoided, and summaries needs the
        // final states. finish() comes last because it sorts the findings and moves the documents
        // out of m_kept.
        applyEvents();
        applyVoided();
        stateFindings();
        numberConflicts();
        numbering();
        period();
        summaries();
        finish();
        return std::move(m_result);
    }

private:
    void take(ReadFile& f) {
        // Handled before the count because a folder is not a file: it gives a finding but does not
        // raise counts.files.
        if (f.kind == ReadFile::Kind::UnlistableFolder) {
            add(fileFinding(f, code::kUnreadable,
                            QStringLiteral("Pasta que não pôde ser lida: seus arquivos ficaram fora da auditoria "
                                           "(%1).")
                                .arg(f.error)));
            return;
        }
        // Counts ReadFile entries, not items on disk: a ZIP with three members read adds 3.
        ++m_result.counts.files;
        switch (f.kind) {
        case ReadFile::Kind::Unreadable:
            add(fileFinding(f, code::kUnreadable, QStringLiteral("Arquivo ilegível: %1").arg(f.error)));
            return;
        case ReadFile::Kind::Neither:
            add(fileFinding(f, code::kNotADocument,
                            QStringLiteral("XML sem documento, evento ou inutilização de numeração.")));
            return;
        case ReadFile::Kind::Content:
        // Has already returned above; it is named so that the switch covers every kind.
        case ReadFile::Kind::UnlistableFolder:
            break;
        }
        for (ReadDocument& d : f.documents)
            takeDocument(d);
        for (ReadEvent& e : f.events)
            m_events.push_back(std::move(e));
        for (ReadVoided& v : f.voided)
            m_voided.push_back(std::move(v));
    }

    void takeDocument(ReadDocument& d) {
        QString id = d.document.key;
        // m_kept grows with each id entered, so the suffix is never used twice: with 4 documents
        // kept the id is "\n4". The newline keeps it apart from real keys, which are digits.
        if (id.isEmpty())
            id = QStringLiteral("\n%1").arg(m_kept.size()); // no key: never the same as another
        const auto found = m_byKey.find(id);
        if (found == m_byKey.end()) {
            m_byKey.emplace(id, m_kept.size());
            m_kept.push_back({std::move(d.document), std::move(d.findings), false, QString()});
            return;
        }
        Kept& kept = m_kept[found->second];
        // The better copy takes over the same slot, so the index in m_byKey stays right. The
        // finding is made first, while the losing document is still there to describe.
        if (better(d.document, kept.document)) {
            duplicate(kept.document, d.document.file);
            kept.document = std::move(d.document);
            kept.findings = std::move(d.findings);
        } else {
            // Only the copy itself is reported; the findings on its content are dropped, or one
            // error would appear once per copy.
            duplicate(d.document, kept.document.file);
        }
    }

    void duplicate(const AuditDocument& copy, const QString& keptFile) {
        add(checks::findingFor(
            copy, code::kDuplicate,
            QStringLiteral("A mesma chave de acesso está também em %1 (contada uma vez só).").arg(keptFile)));
    }

    void applyEvents() {
        m_result.counts.events = static_cast<int>(m_events.size());
        // Registered events are collected in a pass of their own, because a request and its return
        // may come from different files in either order.
        std::set<std::tuple<QString, int, int>> registered;
        for (const ReadEvent& e : m_events)
            if (e.registered())
                registered.emplace(e.key, e.type, e.sequence);
        std::set<QString> cancelWithout;
        for (const ReadEvent& e : m_events) {
            if (e.registered()) {
                // Other registered events, such as a correction letter, change no state and need
                // no finding.
                if (!e.isCancellation())
                    continue;
                const auto found = m_byKey.find(e.key);
                if (found != m_byKey.end()) {
                    Kept& k = m_kept[found->second];
                    if (!k.cancelledByEvent) {
                        k.cancelledByEvent = true;
                        k.cancellationFile = e.file;
                    }
                } else if (cancelWithout.insert(e.key).second) {
                    // Reached only when the key was new to cancelWithout, so a missing document
                    // cancelled by several events is reported once.
                    add(eventFinding(e, code::kCancelWithoutDocument,
                                     QStringLiteral("Cancelamento registrado de uma chave sem documento na pasta.")));
                }
            } else if (!e.hasReturn) {
                // A bare request is reported only if no registered event has the same key, type
                // and sequence; otherwise it is just the sent half of that event.
                if (registered.count({e.key, e.type, e.sequence}) == 0)
                    add(eventFinding(e, code::kEventNotRegistered,
                                     QStringLiteral("Evento %1 sem retorno de registro (só o pedido): não muda nada.")
                                         .arg(eventName(e.type))));
            } else {
                // A refusal is reported even when the same event was registered elsewhere, because
                // it is an answer in its own right.
                add(eventFinding(e, code::kEventNotRegistered,
                                 QStringLiteral("Evento %1 não registrado (%2): não muda nada.")
                                     .arg(eventName(e.type), statusText(e.returnStatus, e.returnMotive))));
            }
        }
    }

    void applyVoided() {
        m_result.counts.voided = static_cast<int>(m_voided.size());
        std::set<std::tuple<QString, int, int, std::int64_t, std::int64_t>> registered;
        for (const ReadVoided& v : m_voided) {
            if (!v.registered())
                continue;
            // The result lists each distinct range once, while m_ranges below receives every copy
            // with its own file, for numbering() to quote.
            if (registered.emplace(v.cnpj, v.model, v.series, v.from, v.to).second)
                m_result.voided.push_back({v.cnpj, v.model, v.series, v.from, v.to, v.file});
            m_ranges[{v.cnpj, v.model, v.series}].push_back({v.from, v.to, v.file});
        }
        for (const ReadVoided& v : m_voided) {
            if (v.registered())
                continue;
            if (!v.hasReturn) {
                // Matches on all five values: a request for 10 to 20 is not settled by a
                // registered range of 10 to 15.
                if (registered.count({v.cnpj, v.model, v.series, v.from, v.to}) == 0)
                    add(voidedFinding(v, code::kVoidNotRegistered,
                                      QStringLiteral("Inutilização sem retorno de registro (só o pedido): os números "
                                                     "não estão inutilizados.")));
            } else {
                add(voidedFinding(v, code::kVoidNotRegistered,
                                  QStringLiteral("Inutilização não registrada (%1): os números não estão "
                                                 "inutilizados.")
                                      .arg(statusText(v.returnStatus, v.returnMotive))));
            }
        }
    }

    void stateFindings() {
        for (Kept& k : m_kept) {
            AuditDocument& d = k.document;
            // A registered cancellation overrides whatever state the document's own protocol gave
            // it. This has to precede the switch, which counts by final state.
            if (k.cancelledByEvent)
                d.state = DocumentState::Cancelled;
            switch (d.state) {
            case DocumentState::Authorised:
                ++m_result.counts.authorised;
                break;
            case DocumentState::Cancelled:
                ++m_result.counts.cancelled;
                add(checks::findingFor(
                    d, code::kCancelled,
                    k.cancelledByEvent ? QStringLiteral("Cancelada por evento registrado (%1).").arg(k.cancellationFile)
                                       : QStringLiteral("Cancelada (protocolo com cStat %1).").arg(d.protocolStatus)));
                break;
            case DocumentState::Denied:
                ++m_result.counts.denied;
                add(checks::findingFor(d, code::kDenied,
                                       QStringLiteral("Uso denegado (protocolo com cStat %1).").arg(d.protocolStatus)));
                break;
            case DocumentState::OfflinePending:
                // Shares the pending count with NotAuthorised below; only the finding tells the
                // two apart.
                ++m_result.counts.pending;
                add(checks::findingFor(d, code::kOfflinePending,
                                       QStringLiteral("Emitida em contingência off-line (tpEmis 9) e sem protocolo de "
                                                      "autorização: não transmitida.")));
                break;
            case DocumentState::NotAuthorised:
                ++m_result.counts.pending;
                add(checks::findingFor(
                    d, code::kNotAuthorised,
                    d.protocolStatus == 0
                        ? QStringLiteral("Sem protocolo de autorização.")
                        : QStringLiteral("Não autorizada (protocolo com cStat %1).").arg(d.protocolStatus)));
                break;
            }
            for (Finding& f : k.findings)
                add(std::move(f));
            // The findings were moved from, so the emptied objects are discarded.
            k.findings.clear();
        }
    }

    void numberConflicts() {
        // Documents without a number are left out, or they would all seem to share -1. Copies were
        // merged by key earlier, so two entries under one number are distinct documents. The
        // pointers hold because m_kept no longer changes size.
        std::map<std::tuple<QString, int, int, std::int64_t>, std::vector<const AuditDocument*>> byNumber;
        for (const Kept& k : m_kept)
            if (k.document.number >= 0)
                byNumber[{k.document.cnpj, k.document.model, k.document.series, k.document.number}].push_back(
                    &k.document);
        for (const auto& [number, docs] : byNumber) {
            if (docs.size() < 2)
                continue;
            for (const AuditDocument* d : docs) {
                // Each document of the group gets its own finding naming the rest: with keys A, B
                // and C, the one for A lists B and C.
                QStringList others;
                for (const AuditDocument* o : docs)
                    if (o != d)
                        others << o->key;
                add(checks::findingFor(*d, code::kNumberConflict,
                                       QStringLiteral("O mesmo número é usado também pela chave %1.")
                                           .arg(others.join(QStringLiteral(", ")))));
            }
        }
    }

    // Gaps, numbers voided but used, and the summary of each series.
    void numbering() {
        // Series come from documents only, so a series that has voided ranges but no document gets
        // no summary.
        std::map<SeriesKey, std::vector<const AuditDocument*>> bySeries;
        for (const Kept& k : m_kept)
            if (k.document.number >= 0)
                bySeries[{k.document.cnpj, k.document.model, k.document.series}].push_back(&k.document);
        for (auto& [key, docs] : bySeries) {
            std::sort(docs.begin(), docs.end(),
                      [](const AuditDocument* a, const AuditDocument* b) { return a->number < b->number; });
            // A copy, sorted by first number as missing() requires; a series without voided ranges
            // gets an empty list.
            std::vector<Range> ranges = m_ranges[key];
            std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.from < b.from; });
            SeriesSummary s;
            std::tie(s.cnpj, s.model, s.series) = key;
            // Neither call can meet an empty list, since a series exists here only once a document
            // was added to it. Numbers below the first or above the last are not looked at for
            // gaps.
            s.first = docs.front()->number;
            s.last = docs.back()->number;
            for (std::size_t i = 0; i < docs.size(); ++i) {
                // Counts distinct numbers: 5, 5, 6 gives 2, so conflicting documents do not
                // inflate the series.
                if (i == 0 || docs[i]->number != docs[i - 1]->number)
                    ++s.count;
                // After 5 comes 9, so 6 to 8 are examined. Equal or consecutive neighbours leave
                // nothing between them.
                if (i > 0 && docs[i]->number > docs[i - 1]->number + 1)
                    missing(key, docs[i - 1]->number + 1, docs[i]->number - 1, ranges, s);
                for (const Range& r : ranges)
                    if (docs[i]->number >= r.from && docs[i]->number <= r.to)
                        add(checks::findingFor(*docs[i], code::kVoidedUsed,
                                               QStringLiteral("Número inutilizado (faixa %1, %2) usado por um "
                                                              "documento.")
                                                   .arg(rangeText(r.from, r.to), r.file)));
            }
            m_result.series.push_back(s);
        }
    }

    // The numbers from..to are not documents: each run of them outside every voided range is a gap.
    void missing(const SeriesKey& key, std::int64_t from, std::int64_t to, const std::vector<Range>& ranges,
                 SeriesSummary& s) {
        // The first number not yet accounted for. For 6 to 12 with 8 to 9 voided: 6 to 7 is a gap,
        // 2 numbers are voided, this moves to 10, and 10 to 12 is the second gap, so gaps grows by
        // 5.
        std::int64_t at = from;
        for (const Range& r : ranges) { // sorted by their first number
            // Skips a range that ends before the part still open or starts after it, including one
            // already covered by an earlier range.
            if (r.to < at || r.from > to)
                continue;
            if (r.from > at)
                gap(key, at, r.from - 1, s);
            const std::int64_t end = std::min(r.to, to);
            if (end >= at) {
                // Starting from the later of the two keeps overlapping ranges from counting twice:
                // after 8 to 10, a range of 9 to 12 adds only 11 and 12.
                s.voided += end - std::max(at, r.from) + 1;
                at = end + 1;
            }
            if (at > to)
                return;
        }
        if (at <= to)
            gap(key, at, to, s);
    }

    void gap(const SeriesKey& key, std::int64_t from, std::int64_t to, SeriesSummary& s) {
        // Both ends count, so 6 to 7 adds 2. The series total is in numbers, while each run makes
        // a single finding.
        s.gaps += to - from + 1;
        Finding f;
        f.code = QLatin1String(code::kGap);
        f.severity = severityOf(f.code);
        std::tie(f.cnpj, f.model, f.series) = key;
        f.numberFrom = from;
        f.numberTo = to;
        f.message = from == to ? QStringLiteral("Número %1 sem documento e sem inutilização.").arg(from)
                               : QStringLiteral("Números %1 sem documento e sem inutilização (%2 números).")
                                     .arg(rangeText(from, to))
                                     .arg(to - from + 1);
        add(std::move(f));
    }

    void period() {
        if (!m_options.hasPeriod())
            return;
        for (const Kept& k : m_kept) {
            // Both limits belong to the period. A document without a valid date gives no finding,
            // and one outside the period still counts in the states and the numbering.
            const QDate day = k.document.issued.date();
            if (day.isValid() && (day < m_options.from || day > m_options.to))
                add(checks::findingFor(k.document, code::kOutsidePeriod,
                                       QStringLiteral("Emitida em %1, fora do período de %2 a %3.")
                                           .arg(dateText(day), dateText(m_options.from), dateText(m_options.to))));
        }
    }

    void summaries() {
        std::map<QDate, DaySummary> days;
        for (const Kept& k : m_kept) {
            const AuditDocument& d = k.document;
            const QDate day = d.issued.date();
            // Unlike the counts and the numbering, the daily totals leave out documents outside
            // the period, and those without a date, which have no day to go under.
            if (!day.isValid() || (m_options.hasPeriod() && (day < m_options.from || day > m_options.to)))
                continue;
            DaySummary& s = days[day];
            s.day = day;
            switch (d.state) {
            case DocumentState::Authorised:
                s.authorised.add(d.vNF);
                break;
            case DocumentState::Cancelled:
                s.cancelled.add(d.vNF);
                break;
            case DocumentState::OfflinePending:
            case DocumentState::NotAuthorised:
                s.pending.add(d.vNF);
                break;
            // Adds no amount, although the day itself has already been entered and will appear in
            // the result.
            case DocumentState::Denied:
                break;
            }
        }
        // The map is ordered by date, so the days come out in ascending order without a sort.
        for (auto& [day, s] : days)
            m_result.days.push_back(s);
    }

    void finish() {
        m_result.counts.documents = static_cast<int>(m_kept.size());
        // Must follow every add(), since findings added later would be neither sorted nor counted.
        sortAndCountFindings(m_result);
        m_result.documents.reserve(m_kept.size());
        for (Kept& k : m_kept)
            m_result.documents.push_back(std::move(k.document));
        std::sort(m_result.voided.begin(), m_result.voided.end(), [](const VoidedRange& a, const VoidedRange& b) {
            return std::tie(a.cnpj, a.model, a.series, a.from, a.to) <
                   std::tie(b.cnpj, b.model, b.series, b.from, b.to);
        });
        std::sort(m_result.documents.begin(), m_result.documents.end(),
                  [](const AuditDocument& a, const AuditDocument& b) {
                      // The key comes last so that documents sharing a number still have a fixed
                      // order.
                      return std::tie(a.cnpj, a.model, a.series, a.number, a.key) <
                             std::tie(b.cnpj, b.model, b.series, b.number, b.key);
                  });
    }

    void add(Finding f) { m_result.findings.push_back(std::move(f)); }

    const AuditOptions& m_options;
    AuditResult m_result;
    std::vector<Kept> m_kept;
    // Maps an access key, or the made-up id of a document without one, to a position in m_kept.
    std::unordered_map<QString, std::size_t> m_byKey;
    std::vector<ReadEvent> m_events;
    std::vector<ReadVoided> m_voided;
    std::map<SeriesKey, std::vector<Range>> m_ranges;
};

} // namespace

std::vector<ReadFile> readItem(const IntakeItem& item, const IntakeLimits& limits, const std::atomic<bool>* cancel) {
    std::vector<ReadFile> out;
    // A listing error marks a folder, not a file: the entry is built as unreadable and then given
    // its own kind, which take() keeps out of the file count.
    if (!item.listingError.isEmpty()) {
        ReadFile folder = unreadableFile(item.relative, item.listingError);
        folder.kind = ReadFile::Kind::UnlistableFolder;
        out.push_back(std::move(folder));
        return out;
    }
    if (!item.archive) {
        QByteArray bytes;
        QString error;
        if (!readXmlFileBytes(item.path, limits, bytes, error, cancel))
            out.push_back(unreadableFile(item.relative, error));
        else
            out.push_back(readXmlFile(bytes, item.relative));
        return out;
    }
    // The callback runs once per member reported, with either its bytes or its error, so one bad
    // member does not hide the others. An error of the archive as a whole is added after whatever
    // members were already read.
    const QString archiveError = readZipMembers(
        item.path, limits,
        [&](const QString& member, QByteArrayView bytes, const QString& error) {
            const QString name = memberName(item.relative, member);
            out.push_back(error.isEmpty() ? readXmlFile(bytes, name) : unreadableFile(name, error));
        },
        [cancel] { return cancel && cancel->load(std::memory_order_relaxed); });
    if (!archiveError.isEmpty())
        out.push_back(unreadableFile(item.relative, archiveError));
    return out;
}

// Takes the files by value because run() empties them as it goes; a caller that moves its vector
// in avoids a copy.
AuditResult assemble(std::vector<ReadFile> files, const AuditOptions& options) {
    return Assembler(options).run(files);
}

AuditResult runAudit(const AuditOptions& options, const AuditProgress& progress, const std::atomic<bool>* cancel) {
    // A missing or unlistable top folder throws, as there is nothing to audit, whereas a subfolder
    // that cannot be listed becomes a finding.
    if (options.folder.isEmpty() || !QFileInfo(options.folder).isDir())
        throw AuditError(QStringLiteral("A pasta \"%1\" não existe.").arg(options.folder));
    QString listingError;
    const std::vector<IntakeItem> items = listFolder(options.folder, &listingError);
    if (!listingError.isEmpty())
        throw AuditError(QStringLiteral("Não foi possível ler a pasta \"%1\" (%2).").arg(options.folder, listingError));
    if (progress)
        progress(0, static_cast<int>(items.size()));
    std::vector<std::vector<ReadFile>> read = readAll(items, options, progress, cancel);
    // After a cancel some slots are empty, and assembling them would report false gaps, so a
    // result carrying only the cancelled flag is returned.
    if (cancel && cancel->load()) {
        AuditResult stopped;
        stopped.cancelled = true;
        return stopped;
    }
    // Flattened in item order, so which of two equal copies is kept does not depend on which
    // thread finished first.
    std::vector<ReadFile> files;
    for (std::vector<ReadFile>& item : read)
        for (ReadFile& f : item)
            files.push_back(std::move(f));
    read.clear();
    return assemble(std::move(files), options);
}

} // namespace audit
