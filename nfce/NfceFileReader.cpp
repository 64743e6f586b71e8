#include "NfceFileReader.h"

#include "NFeRTXT.h"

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

QString messageOf(const std::exception& e)
{
    if (const auto* nfe = dynamic_cast<const NFeError*>(&e))
        return nfe->message();
    return QString::fromUtf8(e.what());
}

// The whole file: read straight into a buffer of the file's size (no intermediate buffering), then
// whatever follows when the file grew meanwhile.
QByteArray readWhole(QFile& file)
{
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

NfceReadResult invalid(const QString& error)
{
    NfceReadResult r;
    r.kind = NfceReadResult::Kind::Invalid;
    r.error = error;
    return r;
}

// Reads on worker threads ahead of the consumer, within a window of slots; the consumer takes
// the results in index order.
class OrderedReader {
public:
    OrderedReader(const QStringList& paths, int threads)
        : m_paths(paths), m_window(threads * 4), m_slots(static_cast<std::size_t>(m_window))
    {
        for (int i = 0; i < threads; ++i)
            m_workers.emplace_back([this] { work(); });
    }
    ~OrderedReader()
    {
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

    NfceReadResult take(int index)
    {
        std::unique_lock lock(m_mutex);
        auto& slot = m_slots[static_cast<std::size_t>(index % m_window)];
        m_ready.wait(lock, [&] { return slot.has_value(); });
        NfceReadResult r = std::move(*slot);
        slot.reset();
        m_applied = index + 1;
        lock.unlock();
        m_space.notify_all();
        return r;
    }

private:
    void work()
    {
        const int n = static_cast<int>(m_paths.size());
        for (;;) {
            int i = 0;
            {
                std::unique_lock lock(m_mutex);
                m_space.wait(lock, [&] { return m_stop || m_next >= n || m_next < m_applied + m_window; });
                if (m_stop || m_next >= n)
                    return;
                i = m_next++;
            }
            NfceReadResult r = readNfceFile(m_paths[i]);
            {
                std::lock_guard lock(m_mutex);
                m_slots[static_cast<std::size_t>(i % m_window)] = std::move(r);
            }
            m_ready.notify_all();
        }
    }

    const QStringList& m_paths;
    const int m_window;
    std::vector<std::optional<NfceReadResult>> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_space;
    int m_next = 0;
    int m_applied = 0;
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

} // namespace

NfceReadResult readNfceFile(const QString& path)
{
    // The file is read once; both readers work on its bytes.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return invalid(QStringLiteral("Cannot open file %1. %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray bytes = readWhole(file);
    if (file.error() != QFileDevice::NoError)
        return invalid(QStringLiteral("Cannot read file %1. %2").arg(QDir::toNativeSeparators(path), file.errorString()));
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
        return invalid(messageOf(e));
    } catch (...) {
        return invalid(QString());
    }
    try {
        result.notas.LoadFromBytes(bytes, path, false);
    } catch (const std::exception& e) {
        return invalid(messageOf(e));
    } catch (...) {
        return invalid(QString());
    }
    return result;
}

void readNfceFilesInOrder(const QStringList& paths, int threads,
                          const std::function<void(int index, NfceReadResult& result)>& apply)
{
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
    OrderedReader reader(paths, threads);
    for (int i = 0; i < n; ++i) {
        NfceReadResult r = reader.take(i);
        apply(i, r);
    }
}
