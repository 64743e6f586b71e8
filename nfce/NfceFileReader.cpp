#include "nfce/NfceFileReader.h"

#include "nfe/NFeEvents.h"
#include "nfe/NFeRTXT.h"
#include "util/Error.h"

#include <QDir>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

NfceReadResult unreadable(const QString& cause) {
    NfceReadResult r;
    r.kind = NfceReadResult::Kind::Invalid;
    r.cause = cause;
    return r;
}

NfceReadResult invalid(const QString& error) {
    NfceReadResult r;
    r.kind = NfceReadResult::Kind::Invalid;
    r.error = error;
    return r;
}

// Reads on worker threads ahead of the consumer, within a window of slots; the consumer takes the
// results in index order. The consumer only applies results (its heap stays free of the parsers'
// churn), and it sleeps until a batch of results is ready rather than waking for every file.
class OrderedReader {
public:
    OrderedReader(const std::vector<NfceFile>& files, qint64 maxBytes, int workers, int window, int batch)
        : m_files(files), m_maxBytes(maxBytes), m_window(window), m_batch(batch),
          m_slots(static_cast<std::size_t>(window)) {
        for (int i = 0; i < workers; ++i)
            m_workers.emplace_back([this] { work(); });
    }
    ~OrderedReader() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_space.notify_all();
        for (auto& t : m_workers)
            t.join();
    }
    OrderedReader(const OrderedReader&) = delete;
    OrderedReader& operator=(const OrderedReader&) = delete;

    NfceReadResult take(int index) {
        std::unique_lock lock(m_mutex);
        if (!slot(index).has_value()) {
            m_waitIndex = index;
            m_waitTarget = std::min(index + m_batch, fileCount()) - 1;
            m_ready.wait(lock, [&] { return batchReady(); });
            m_waitIndex = -1;
        }
        NfceReadResult r = std::move(*slot(index));
        slot(index).reset();
        m_applied = index + 1;
        const bool wake = m_idleWorkers > 0;
        lock.unlock();
        if (wake)
            m_space.notify_all();
        return r;
    }

private:
    std::optional<NfceReadResult>& slot(int index) { return m_slots[static_cast<std::size_t>(index % m_window)]; }
    bool claimable() const { return m_next < fileCount() && m_next < m_applied + m_window; }
    bool batchReady() { return m_waitIndex >= 0 && slot(m_waitIndex).has_value() && slot(m_waitTarget).has_value(); }

    void work() {
        for (;;) {
            int i = 0;
            {
                std::unique_lock lock(m_mutex);
                if (!m_stop && !claimable() && m_next < fileCount()) {
                    ++m_idleWorkers;
                    m_space.wait(lock, [&] { return m_stop || claimable(); });
                    --m_idleWorkers;
                }
                if (m_stop || m_next >= fileCount())
                    return;
                i = m_next++;
            }
            NfceReadResult r = readNfceFile(m_files[static_cast<std::size_t>(i)], m_maxBytes);
            bool wake = false;
            {
                std::lock_guard lock(m_mutex);
                slot(i) = std::move(r);
                wake = batchReady();
            }
            if (wake)
                m_ready.notify_one();
        }
    }

    int fileCount() const { return static_cast<int>(m_files.size()); }

    const std::vector<NfceFile>& m_files;
    const qint64 m_maxBytes;
    const int m_window;
    const int m_batch;
    std::vector<std::optional<NfceReadResult>> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_space;
    int m_next = 0;                          // the next file no worker has claimed
    int m_applied = 0;                       // files the consumer has taken
    int m_waitIndex = -1, m_waitTarget = -1; // the consumer sleeps until both are read
    int m_idleWorkers = 0;
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

} // namespace

nativefile::ReadResult readDocumentBytes(const nativefile::Path& path, qint64 maxBytes, QByteArray& bytes,
                                         const std::atomic<bool>* cancel) {
    // Each thread reads the usual small file into the same buffer again (a buffer still shared is
    // copied on write); a large file gets a buffer of its own, so no thread keeps a large one.
    constexpr qsizetype kReusedBufferLimit = 1 << 20;
    thread_local QByteArray buffer;
    nativefile::ReadResult r = nativefile::readRegularFile(path, maxBytes, buffer, cancel);
    if (r.status == nativefile::ReadStatus::Ok)
        bytes = buffer;
    if (buffer.capacity() > kReusedBufferLimit)
        buffer = QByteArray();
    return r;
}

bool readTxtLayout(QByteArrayView bytes, TNFe& nfe) {
    TNFeRTXT txt(nfe);
    // The reader only looks at the bytes while it reads them: no copy is made.
    txt.CarregarConteudo(QByteArray::fromRawData(bytes.data(), bytes.size()));
    return txt.LerTxt();
}

NfceReadResult readNfceFile(const QString& path, qint64 maxBytes) {
    return readNfceFile(NfceFile{nativefile::fromText(path), path}, maxBytes);
}

NfceReadResult readNfceFile(const NfceFile& file, qint64 maxBytes) {
    // The file is read once; both readers work on its bytes.
    QByteArray bytes;
    const nativefile::ReadResult read = readDocumentBytes(file.path, maxBytes, bytes);
    if (read.status != nativefile::ReadStatus::Ok)
        return unreadable(nativefile::reasonText(read, maxBytes));

    NfceReadResult result;
    try {
        result.notas.Add();
        if (readTxtLayout(bytes, result.notas.Items(0).NFe())) {
            result.layout = nfce::DocumentRow::Layout::Txt;
            return result;
        }
        result.notas.Clear();
    } catch (const std::exception& e) {
        // An error of the TXT reader (a field it cannot convert): the file is unreadable.
        return invalid(errorText(e));
    } catch (...) {
        // Not an exception object: the file is unreadable all the same, with no text to record.
        return invalid(QString());
    }
    try {
        result.notas.LoadFromBytes(bytes, file.text, false);
    } catch (const std::exception& e) {
        return invalid(errorText(e));
    } catch (...) {
        // Not an exception object: the file is unreadable all the same, with no text to record.
        return invalid(QString());
    }
    if (result.notas.Count() == 0)
        result.cancelledKeys = nfeevents::cancelledKeys(nfeevents::eventsInFile(bytes));
    return result;
}

void readNfceFilesInOrder(const std::vector<NfceFile>& files, qint64 maxBytes, int threads,
                          const std::function<void(int index, NfceReadResult& result)>& apply) {
    const int n = static_cast<int>(files.size());
    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, n);
    if (threads <= 1) {
        for (int i = 0; i < n; ++i) {
            NfceReadResult r = readNfceFile(files[static_cast<std::size_t>(i)], maxBytes);
            apply(i, r);
        }
        return;
    }
    // A window of a few dozen files ahead; the consumer wakes for batches of 16.
    OrderedReader reader(files, maxBytes, threads, std::max(64, threads * 32), 16);
    for (int i = 0; i < n; ++i) {
        NfceReadResult r = reader.take(i);
        apply(i, r);
    }
}

void UnreadableFiles::add(const QString& cause, const QString& path) {
    auto it = std::find_if(m_causes.begin(), m_causes.end(), [&](const Cause& c) { return c.text == cause; });
    if (it == m_causes.end())
        it = m_causes.insert(m_causes.end(), Cause{cause, 0, {}});
    ++it->count;
    if (it->paths.size() < NamedFiles)
        it->paths.append(QDir::toNativeSeparators(path));
}

QStringList UnreadableFiles::messages() const {
    QStringList out;
    for (const Cause& c : m_causes) {
        QString text = QStringLiteral("Arquivo NFe Inválido\n");
        if (c.count == 1) {
            text += c.paths.front() + QStringLiteral(": ") + c.text;
        } else {
            text += QStringLiteral("%1 arquivos pelo mesmo motivo: %2").arg(c.count).arg(c.text);
            for (const QString& p : c.paths)
                text += QLatin1Char('\n') + p;
            if (c.count > c.paths.size())
                text += QStringLiteral("\n(e mais %1)").arg(c.count - c.paths.size());
        }
        out.append(text);
    }
    return out;
}
