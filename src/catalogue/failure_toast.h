#pragma once
// The one way a caller shows the failure of a fetch it asked to be told about (`isShowErrorToast`
// for Http, `isDownload` for playlists): core computes the text (HttpError::userText: the region
// refusal text for a 403 answer, else the failure's message), this shows it as a top toast for
// 2 seconds. An empty text shows nothing.

#include "core/hls/parser_m3u8.h"
#include "core/net/http.h"

void showFailureToast(const QString &text);

// Shows the result's toast text and passes the result on, so a call reads
// `withFailureToast(co_await Http::share().get(url, true))`.
HttpResult withFailureToast(HttpResult result);
HttpStreamResult withFailureToast(HttpStreamResult result);
M3u8Result withFailureToast(M3u8Result result);
