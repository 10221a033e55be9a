/*
 * Moves a client-side offset with the buttons and asks the view to scroll the page there.
 */
#include "features/setting_view/mivo_web_view_controller.h"

#include "core/runtime/extension_convert.h"

QString MivoWebViewController::scrollScript(double offset) {
    return QStringLiteral("window.scrollTo(0, %1)").arg(shortestDoubleText(offset));
}

void MivoWebViewController::scrollDown() { scrollTo(m_offset + 100); }

void MivoWebViewController::scrollUp() { scrollTo(std::max(0.0, m_offset - 100)); }

void MivoWebViewController::scrollTo(double offset) {
    if (offset != m_offset) {
        m_offset = offset;
        Q_EMIT offsetChanged();
    }
    // Emitted even when the offset is unchanged, so Up at 0 still scrolls the page to the top.
    Q_EMIT runScript(scrollScript(m_offset));
}
