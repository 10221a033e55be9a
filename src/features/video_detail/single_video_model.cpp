/*
 * Turns a video's play-address text into episode records and tidies each episode title for
 * display: getPlaySource picks one play line, splits it into "title$address" pairs and passes
 * every title through formatEpisodeTitle.
 */
#include "features/video_detail/single_video_model.h"

Json SingleVideoModel::toJson() const {
    Json j = Json::object();
    j["vodName"] = json::str(vodName);
    j["title"] = json::str(title);
    j["url"] = json::str(url);
    return j;
}

QList<SingleVideoModel> getPlaySource(const VideoHostSource &source, const QString &playUrl, const QString &vodName) {
    QList<SingleVideoModel> episodes;
    if (playUrl.isEmpty()) return episodes;
    // The empty text has already returned, so the split yields at least one line and first() below
    // always has an element.
    const QStringList lines = playUrl.split(QStringLiteral("$$$"));
    QString line;
    if (source.isScript()) {
        line = lines.first();
    } else {
        // The first line containing "m3u8" anywhere in its text wins, so "EP1$a.m3u8#EP2$b.m3u8"
        // qualifies.
        auto it = std::find_if(lines.begin(), lines.end(), [](const QString &l) { return l.contains(QLatin1String("m3u8")); });
        if (it == lines.end()) return episodes;
        line = *it;
    }
    for (const QString &episode : line.split(u'#')) {
        const QStringList parts = episode.split(u'$');
        // A piece without "$", or with a second "$" inside the address, has a size other than 2
        // and is dropped, as is the empty piece left by a trailing "#".
        if (parts.size() != 2) continue;
        episodes.append(SingleVideoModel{vodName, formatEpisodeTitle(parts[0]), parts[1]});
    }
    return episodes;
}

QString formatEpisodeTitle(const QString &raw) {
    QString text = raw.trimmed();
    if (text.contains(QStringLiteral("立即播放"))) {
        text.remove(QStringLiteral("立即播放"));
        for (QChar bracket : {u'（', u'）', u'(', u')'}) text.remove(bracket);
    }
    text.remove(QChar(0x00A0));
    text.remove(u' ');

    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    qsizetype start = 0;
    while (start < text.size() && !isDigit(text[start])) ++start;
    // No ASCII digit at all: the trimmed, blank-free text is returned as it stands.
    if (start == text.size()) return text;
    qsizetype end = start;
    while (end < text.size() && isDigit(text[end])) ++end;
    // The decimal form of the run's value: its digits without leading zeros ("0" stays "0"). Done
    // on the text, so runs longer than any integer type keep their exact value.
    qsizetype firstSignificant = start;
    while (firstSignificant < end - 1 && text[firstSignificant] == u'0') ++firstSignificant;
    // For "第02集": start 1, end 3, firstSignificant 2, one character removed, giving "第2集"; for
    // "第00集" the last zero stays, giving "第0集".
    text.remove(start, firstSignificant - start);
    return text;
}
