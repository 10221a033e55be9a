// The play-address grammar: the first byte picks a plain or a script source, the rest is the
// vod_play_url text. Every episode found is one "title$address" piece of one line, and its title
// is the display form of that piece's title.

#include "features/video_detail/single_video_model.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    VideoHostSource source;
    source.api = QStringLiteral("http://127.0.0.1:8080/api.php/provide/vod");
    if (data[0] & 1) source.instance = QStringLiteral("demo");
    const QString playUrl = QString::fromUtf8(fuzzBytes(data + 1, size - 1));

    const QList<SingleVideoModel> episodes = getPlaySource(source, playUrl, QStringLiteral("名"));
    for (const SingleVideoModel &e : episodes) {
        FUZZ_CHECK(!e.url.contains(u'#') && !e.url.contains(u'$'), e.url);
        FUZZ_CHECK(!e.title.contains(u' ') && !e.title.contains(QChar(0x00A0)), e.title);
        FUZZ_CHECK(e.vodName == QStringLiteral("名"), e.vodName);
    }
    for (const QString &piece : playUrl.split(u'#')) formatEpisodeTitle(piece);
    return 0;
}
