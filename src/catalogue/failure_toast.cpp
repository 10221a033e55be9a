/*
 * Shows each result's failure text as a two-second top toast, then returns the result unchanged.
 */
#include "catalogue/failure_toast.h"

#include "core/runtime/toast.h"

void showFailureToast(const QString &text) { Toast::showTopToast(text, 2.0); }

HttpResult withFailureToast(HttpResult result) {
    showFailureToast(result.toastText());
    return result;
}

HttpStreamResult withFailureToast(HttpStreamResult result) {
    showFailureToast(result.toastText());
    return result;
}

M3u8Result withFailureToast(M3u8Result result) {
    showFailureToast(result.toastText);
    return result;
}
