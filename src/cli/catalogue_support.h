#pragma once
// Shared pieces of the catalogue commands (browse, search, detail, suggest).

#include "cli/cli.h"

#include "catalogue/video_host_source.h"

#include <QObject>

namespace cli {

// The user's source whose api is the value of --source, else the current source.
VideoHostSource sourceOption(CliArgs &args);
// A page number from --page (1 when absent); throws a usage error for anything but a number ≥ 1.
int pageOption(CliArgs &args);

// Holds the toasts of one catalogue call instead of printing them, so that a failed command
// reports one line: the failure and the message the client would have shown.
class ToastCapture {
public:
    ToastCapture();
    // CliError with `what`, followed by the last toast shown since construction (if any).
    CliError failure(const QString &what) const;
    // The last toast shown since construction ("" when none).
    const QString &lastToast() const { return m_lastToast; }
    void clearLast() { m_lastToast.clear(); }

private:
    QObject m_sink;
    QString m_lastToast;
};

} // namespace cli
