#pragma once

// libxml2's memory while a document is read. Between the start and the end of a Scope on a thread,
// every block libxml2 asks for on that thread is cut from a large region of the thread (a pointer
// moved forward) and giving a block back costs nothing; when the thread's last Scope ends, the
// region is used again from its start. Everything else, and libxml2 outside a Scope, uses the C
// library's allocator as before. A document's parser context, tree and dictionary are made and
// freed inside one Scope, so no block of the region outlives it.
#include <cstddef>

namespace xmlarena {

// True when, since the thread's outermost Scope was opened, libxml2 was refused memory because of
// the Scope's limit.
bool overLimit();

// Installs the allocation hooks; once per process, before documents are read. Blocks that libxml2
// got earlier from the C library are still given back to it.
void install();

class Scope {
public:
    // `limit`, when not 0, bounds the memory the thread's region may hold while the outermost Scope
    // is open (a Scope opened inside another keeps the outer one's limit): past it libxml2 is
    // refused memory, so its parse fails, and overLimit() tells why.
    explicit Scope(std::size_t limit = 0);
    ~Scope();
    // True when this Scope is the thread's outermost and the hooks are installed: its end gives
    // every block libxml2 took inside it back at once, so a tree made inside it need not be freed
    // node by node.
    bool outermost() const { return m_outermost; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    bool m_outermost = false;
};

} // namespace xmlarena
