/*
 * Stands in for a window by logging the page's calls and passing them to optional callbacks.
 * Messages, boxes, errors, dialogs and focus requests are logged regardless of keepUpdates, which
 * governs only status and progress.
 */
#include "nfce/HeadlessHost.h"

// The call is stored before the callback runs, so a callback that reads Calls() already finds it
// there. The callback gets the local copy, which stays valid even if it clears the list.
void HeadlessHost::record(Call call, bool message) {
    m_calls.push_back(call);
    if (message && onMessage)
        onMessage(call);
}

void HeadlessHost::ShowMessage(const QString& text) {
    record({Kind::Message, text, QString(), Icon::None}, true);
}

void HeadlessHost::ShowStopMessage(const QString& text) {
    record({Kind::Message, text, QString(), Icon::Error}, true);
}

void HeadlessHost::MessageBox(const QString& text, const QString& caption, Icon icon) {
    record({Kind::Box, text, caption, icon}, true);
}

void HeadlessHost::ShowError(const QString& text) {
    record({Kind::Error, text, QString(), Icon::Error}, true);
}

void HeadlessHost::Status(const QString& text) {
    if (keepUpdates)
        record({Kind::Status, text, QString(), Icon::None}, false);
    if (onStatus)
        onStatus(text);
}

// The request is logged even when the answer is a cancel, and chosenPath is then left untouched.
// The preset answer is not used up, so later dialogs get it again.
bool HeadlessHost::OpenFile(const QString& initialDir, QString* chosenPath) {
    record({Kind::OpenFile, initialDir, QString(), Icon::None}, false);
    if (openFileAnswer.isEmpty())
        return false;
    if (chosenPath)
        *chosenPath = openFileAnswer;
    return true;
}

void HeadlessHost::FocusDTi() {
    record({Kind::Focus, QStringLiteral("DTi"), QString(), Icon::None}, false);
}

std::vector<QString> HeadlessHost::Texts(Kind kind) const {
    std::vector<QString> out;
    for (const Call& c : m_calls)
        if (c.kind == kind)
            out.push_back(c.text);
    return out;
}

void HeadlessHost::Progress(const ProgressInfo& info) {
    if (keepUpdates)
        m_progress.push_back(info);
    if (onProgress)
        onProgress(info);
}
