#pragma once

#include "nfce/PageHost.h"

#include <QString>

#include <functional>
#include <vector>

// A host without a window: it records every call, answers the file dialog from a preset answer
// and lets its owner react to messages and status updates (a command line prints them, a test
// can cancel the page (NfcePage::Cancel) from inside a status update, as a click on "&Sair" does).
class HeadlessHost : public PageHost {
public:
    enum class Kind { Message, Box, Error, Status, OpenFile, Focus };
    struct Call {
        Kind kind;
        QString text;
        QString caption;
        Icon icon = Icon::None;
    };

    void ShowMessage(const QString& text) override;
    // Recorded as a Message with the error icon.
    void ShowStopMessage(const QString& text) override;
    void MessageBox(const QString& text, const QString& caption, Icon icon) override;
    void ShowError(const QString& text) override;
    void Status(const QString& text) override;
    bool OpenFile(const QString& initialDir, QString* chosenPath) override;
    void FocusDTi() override;
    // Kept apart from Calls(): every progress report in order.
    void Progress(const ProgressInfo& info) override;

    // Every call in order.
    const std::vector<Call>& Calls() const { return m_calls; }
    // The texts of the calls of one kind, in order.
    std::vector<QString> Texts(Kind kind) const;
    void ClearCalls() { m_calls.clear(); }

    // Called for every message, message box and error display (not for status updates).
    std::function<void(const Call&)> onMessage;
    // Called for every status update, with its text.
    std::function<void(const QString&)> onStatus;
    // Called for every progress report.
    std::function<void(const ProgressInfo&)> onProgress;
    const std::vector<ProgressInfo>& ProgressReports() const { return m_progress; }
    // The answer of the next file dialogs: a path, or empty for "cancelled".
    QString openFileAnswer;
    // Whether status updates and progress reports are recorded (Calls(), ProgressReports()) or
    // only passed on to onStatus and onProgress: a month's run gives one per document and sale.
    bool keepUpdates = true;

private:
    void record(Call call, bool message);

    std::vector<Call> m_calls;
    std::vector<ProgressInfo> m_progress;
};
