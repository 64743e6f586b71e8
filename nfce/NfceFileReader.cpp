#include "nfce/NfceFileReader.h"

#include "nfe/NFeRTXT.h"
#include "util/Error.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The whole file: read straight into a buffer of the file's size (no intermediate buffering), then
// whatever follows when the file grew meanwhile.
QByteArray readWhole(QFile& file) {
    // Each thread reads the usual small file into the same buffer again (a buffer still shared is
    // copied on write); a large file gets a buffer of its own, so no thread keeps a large one.
    constexpr qint64 kReusedBufferLimit = 1 << 20;
    thread_local QByteArray buffer;
    const qint64 size = std::max<qint64>(0, file.size());
    QByteArray own;
    QByteArray& bytes = size <= kReusedBufferLimit ? buffer : own;
    bytes.resize(static_cast<qsizetype>(size));
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(bytes.data() + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(static_cast<qsizetype>(got));
    if (got == size && file.error() == QFileDevice::NoError)
        bytes += file.readAll();
    return bytes;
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
    OrderedReader(const QStringList& paths, int workers, int window, int batch)
        : m_paths(paths), m_window(window), m_batch(batch), m_slots(static_cast<std::size_t>(window)) {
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
            m_waitTarget = std::min(index + m_batch, static_cast<int>(m_paths.size())) - 1;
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
    bool claimable() const { return m_next < static_cast<int>(m_paths.size()) && m_next < m_applied + m_window; }
    bool batchReady() { return m_waitIndex >= 0 && slot(m_waitIndex).has_value() && slot(m_waitTarget).has_value(); }

    void work() {
        for (;;) {
            int i = 0;
            {
                std::unique_lock lock(m_mutex);
                if (!m_stop && !claimable() && m_next < static_cast<int>(m_paths.size())) {
                    ++m_idleWorkers;
                    m_space.wait(lock, [&] { return m_stop || claimable(); });
                    --m_idleWorkers;
                }
                if (m_stop || m_next >= static_cast<int>(m_paths.size()))
                    return;
                i = m_next++;
            }
            NfceReadResult r = readNfceFile(m_paths[i]);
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

    const QStringList& m_paths;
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

NfceReadResult readNfceFile(const QString& path) {
    // The file is read once; both readers work on its bytes.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return invalid(
            QStringLiteral("Cannot open file %1. %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray bytes = readWhole(file);
    if (file.error() != QFileDevice::NoError)
        return invalid(
            QStringLiteral("Cannot read file %1. %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    file.close();

    NfceReadResult result;
    try {
        result.notas.Add();
        TNFeRTXT txt(result.notas.Items(0).NFe());
        txt.CarregarConteudo(bytes);
        if (txt.LerTxt())
            return result;
        result.notas.Clear();
    } catch (const std::exception& e) {
        // An error of the TXT reader (a field it cannot convert): the file is unreadable.
        return invalid(errorText(e));
    } catch (...) {
        // Not an exception object: the file is unreadable all the same, with no text to record.
        return invalid(QString());
    }
    try {
        result.notas.LoadFromBytes(bytes, path, false);
    } catch (const std::exception& e) {
        return invalid(errorText(e));
    } catch (...) {
        // Not an exception object: the file is unreadable all the same, with no text to record.
        return invalid(QString());
    }
    return result;
}

void readNfceFilesInOrder(const QStringList& paths, int threads,
                          const std::function<void(int index, NfceReadResult& result)>& apply) {
    const int n = static_cast<int>(paths.size());
    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, n);
    if (threads <= 1) {
        for (int i = 0; i < n; ++i) {
            NfceReadResult r = readNfceFile(paths[i]);
            apply(i, r);
        }
        return;
    }
    // A window of a few dozen files ahead; the consumer wakes for batches of 16.
    OrderedReader reader(paths, threads, std::max(64, threads * 32), 16);
    for (int i = 0; i < n; ++i) {
        NfceReadResult r = reader.take(i);
        apply(i, r);
    }
}
