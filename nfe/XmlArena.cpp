#include "nfe/XmlArena.h"

#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace xmlarena {

namespace {

constexpr std::size_t kAlign = 16;
constexpr std::size_t kHeader = 16; // the block's size, for realloc
constexpr std::size_t kFirstRegion = std::size_t(1) << 20;

struct Region {
    char* begin;
    char* end;
};

// The regions of one thread; the first one is kept from one document to the next.
class Arena {
public:
    ~Arena() {
        for (const Region& r : m_regions)
            std::free(r.begin);
    }

    void* allocate(std::size_t size) {
        const std::size_t need = kHeader + ((size + kAlign - 1) & ~(kAlign - 1));
        if (static_cast<std::size_t>(m_end - m_next) < need && !grow(need))
            return nullptr;
        char* block = m_next;
        m_next += need;
        std::memcpy(block, &size, sizeof size);
        return block + kHeader;
    }

    bool owns(const void* p) const {
        const char* c = static_cast<const char*>(p);
        for (const Region& r : m_regions)
            if (c >= r.begin && c < r.end)
                return true;
        return false;
    }

    static std::size_t sizeOf(const void* p) {
        std::size_t size = 0;
        std::memcpy(&size, static_cast<const char*>(p) - kHeader, sizeof size);
        return size;
    }

    // All blocks are given back: the first region is used again, the others are released.
    void reset() {
        while (m_regions.size() > 1) {
            m_held -= static_cast<std::size_t>(m_regions.back().end - m_regions.back().begin);
            std::free(m_regions.back().begin);
            m_regions.pop_back();
        }
        if (!m_regions.empty()) {
            m_next = m_regions.front().begin;
            m_end = m_regions.front().end;
        }
    }

    int depth = 0;
    std::size_t limit = 0;  // the most the regions may hold together; 0: no limit
    bool overLimit = false; // a block was refused because of the limit

private:
    bool grow(std::size_t need) {
        const std::size_t last =
            m_regions.empty() ? 0 : static_cast<std::size_t>(m_regions.back().end - m_regions.back().begin);
        std::size_t size = std::max({kFirstRegion, need, last * 2});
        if (limit != 0 && m_held + size > limit) {
            // The doubling stops at the limit; a block that does not fit below it is refused.
            if (m_held + need > limit) {
                overLimit = true;
                return false;
            }
            size = limit - m_held;
        }
        // malloc's blocks are aligned for any type (at least 16 bytes on the platforms built for).
        char* begin = static_cast<char*>(std::malloc(size));
        if (!begin)
            return false;
        m_held += size;
        m_regions.push_back({begin, begin + size});
        m_next = begin;
        m_end = begin + size;
        return true;
    }

    std::vector<Region> m_regions;
    std::size_t m_held = 0; // bytes of all regions
    char* m_next = nullptr;
    char* m_end = nullptr;
};

// The thread's arena while a Scope is open on it, else null (trivial, so the hooks may read it at
// any time, also while the thread ends).
thread_local Arena* t_active = nullptr;

void* hookMalloc(std::size_t size) {
    if (Arena* a = t_active)
        return a->allocate(size);
    return std::malloc(size);
}

void hookFree(void* p) {
    if (!p)
        return;
    if (Arena* a = t_active; a && a->owns(p))
        return;
    std::free(p);
}

void* hookRealloc(void* p, std::size_t size) {
    Arena* a = t_active;
    if (!a || (p && !a->owns(p)))
        return std::realloc(p, size);
    void* fresh = a->allocate(size);
    if (fresh && p)
        std::memcpy(fresh, p, std::min(size, Arena::sizeOf(p)));
    return fresh;
}

char* hookStrdup(const char* s) {
    const std::size_t n = std::strlen(s) + 1;
    char* copy = static_cast<char*>(hookMalloc(n));
    if (copy)
        std::memcpy(copy, s, n);
    return copy;
}

// The thread's arena itself, kept for the thread's life once it read a document.
Arena& threadArena() {
    thread_local Arena arena;
    return arena;
}

std::atomic<bool> g_installed{false};

} // namespace

void install() {
    if (xmlMemSetup(hookFree, hookMalloc, hookRealloc, hookStrdup) == 0)
        g_installed = true;
}

Scope::Scope(std::size_t limit) {
    Arena& a = threadArena();
    if (a.depth++ == 0) {
        m_outermost = g_installed;
        a.limit = limit;
        a.overLimit = false;
    }
    t_active = &a;
}

bool overLimit() {
    return threadArena().overLimit;
}

Scope::~Scope() {
    Arena& a = threadArena();
    if (--a.depth > 0)
        return;
    // libxml2 keeps a copy of the last error per thread: drop it while its text is still in the
    // region, so that nothing of the region is left to free later.
    xmlResetLastError();
    t_active = nullptr;
    a.reset();
}

} // namespace xmlarena
