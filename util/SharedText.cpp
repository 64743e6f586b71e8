/*
 * Keeps a set of short texts per thread, so it needs no lock, and returns the stored copy, whose
 * data QString shares implicitly.
 */
#include "util/SharedText.h"

#include <QSet>

namespace sharedtext {

QString shared(const QString& text) {
    constexpr qsizetype kMaxTexts = 512;
    constexpr qsizetype kMaxLength = 64;
    if (text.isEmpty() || text.size() > kMaxLength)
        return text;
    thread_local QSet<QString> texts;
    const auto found = texts.constFind(text);
    if (found != texts.cend())
        return *found;
    // A full set still serves the texts it holds but takes no new ones; nothing is evicted.
    if (texts.size() < kMaxTexts)
        texts.insert(text);
    return text;
}

} // namespace sharedtext
