/*
 * Builds a fixed catalogue of demo video sources once, in the constructor, and answers list,
 * search, detail and type queries on them in the JSON shape of a collection-site API. Each record
 * is derived from an integer index: fillCommon and episodesFor turn the index into a VideoPlan,
 * and makeVideo renders the plan as JSON, asking HlsWorld for playlist addresses. Sources b, c and
 * big reuse a's plans, so the same titles appear in several sources with controlled differences.
 * answer() sorts and filters the records, then page() slices them and, for a numericKinds source,
 * converts fields to numbers through outward().
 */
#include "vod_catalog.h"

#include "hls_world.h"

#include <QDateTime>


#include <cmath>
#include <tuple>

namespace {

// Every head is combined with every tail, giving a's 60 movie titles; the series tables give 24
// titles.
const QStringList kMovieHeads = {"长夜", "山海", "归途", "星火", "追光", "迷城", "风起", "逆流", "雾港", "青衫", "孤岛", "暗涌"};
const QStringList kMovieTails = {"行动", "往事", "密码", "之旅", "少年"};
const QStringList kSeriesHeads = {"繁花", "锦绣", "人间", "烟火", "江湖", "长安"};
const QStringList kSeriesTails = {"似锦", "故事", "纪事", "风云"};
const QStringList kVariety = {"欢乐周末", "奔跑吧朋友", "声音的旅行", "厨房大作战", "一起去露营", "笑声不断"};
const QStringList kAnime = {"小猫侦探", "星际小队", "魔法学院", "机甲少年", "龙之谷物语", "森林守护者", "海底探险队", "时间旅人", "云端城堡"};
// Used only by b's case 7, taken in turn.
const QStringList kBOnly = {"远山的回声", "白夜追踪", "蓝色港湾", "北方的雪", "南风知我意", "海上明月", "平凡之路",
                            "灯火阑珊", "旧城往事", "星光大道", "云中歌", "风雨同舟", "月下独酌", "清风徐来"};
const QStringList kDirectors = {"张远", "李青", "王默", "赵晨", "陈舟", "刘一", "孙岚", "周行"};
const QStringList kActors = {"林夏", "许言", "何川", "沈月", "顾北", "江南", "唐宁", "夏至", "秦风", "苏晚"};
const QStringList kAreas = {"大陆", "香港", "台湾", "日本", "韩国", "美国"};
const QStringList kTags = {"剧情", "悬疑", "爱情", "喜剧", "动作", "科幻", "家庭", "冒险"};

enum class Kind { Movie, Series, Variety, Anime };

// Everything that decides one video record.
struct VideoPlan {
    QString source;
    QString id;
    QString name;
    QString typeId;
    QString typeName;
    Kind kind = Kind::Movie;
    int episodes = 1;
    int year = 2020;
    QStringList directors;
    QString area = "大陆";
    QString lang = "国语";
    QStringList actors;
    QDateTime time;
    QString program = "ads";
    QString backupProgram;   // a second m3u8 line when not empty
    bool m3u8First = false;  // the m3u8 line stands before the web-page line
    bool withShareLine = true;
    int poster = 0;
    QString tag;
    double score = 7.0;
};

// The sort in answer() compares these strings directly. That works because this fixed-width format
// sorts lexically in time order.
QString timeText(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Step 0 is 2024-10-25 12:00 UTC, and each step goes 29 hours further back, plus the offset. For
// example, steps 2 with offset 5 is 63 hours back, giving 2024-10-22 21:00.
QDateTime timeAt(int steps, int offsetHours) {
    const QDateTime newest(QDate(2024, 10, 25), QTime(12, 0), Qt::UTC);
    return newest.addSecs(-qint64(steps) * 29 * 3600 - qint64(offsetHours) * 3600);
}

// A one-episode movie picks its word from g % 3. Other kinds pad n to two digits, so n = 3 gives
// "第03集".
QString episodeTitle(Kind kind, int n, int g) {
    switch (kind) {
    case Kind::Movie: return QStringList{"正片", "HD", "高清"}.at(g % 3);
    case Kind::Variety: return QStringLiteral("第%1期").arg(n, 2, 10, QLatin1Char('0'));
    default: return QStringLiteral("第%1集").arg(n, 2, 10, QLatin1Char('0'));
    }
}

QString kindWord(Kind kind) {
    switch (kind) {
    case Kind::Movie: return "电影";
    case Kind::Series: return "电视剧";
    case Kind::Variety: return "综艺节目";
    case Kind::Anime: return "动画";
    }
    return {};
}

// Each episode is written as "title$url"; episodes are joined by '#' and lines by "$$$". Entry i
// of vod_play_from names part i of vod_play_url.
Json makeVideo(const VideoPlan &v, const QString &base, const HlsWorld &hls) {
    QStringList m3u8, share, backup;
    for (int n = 1; n <= v.episodes; ++n) {
        // A movie with several episodes is titled as a series, so its episodes are numbered
        // instead of all being called "正片".
        const QString title = v.episodes == 1 ? episodeTitle(v.kind, n, v.poster) : episodeTitle(v.kind == Kind::Movie ? Kind::Series : v.kind, n, 0);
        // tag is the source letter plus the id (for example "a1001"), so "a1001e1" keeps each
        // episode's address unique across sources.
        m3u8 << title + "$" + hls.episodeUrl(v.program, v.tag + "e" + QString::number(n));
        share << title + "$" + base + "/share/" + v.source + "/" + v.id + "/" + QString::number(n) + ".html";
        // The "x" instead of "e" keeps the backup line's addresses apart from those of the main
        // line.
        if (!v.backupProgram.isEmpty()) backup << title + "$" + hls.episodeUrl(v.backupProgram, v.tag + "x" + QString::number(n));
    }
    QStringList from, lines;
    auto add = [&](const QString &name, const QStringList &episodes) {
        from << name;
        lines << episodes.join('#');
    };
    // m3u8First moves demom3u8 ahead of demoyun. The backup line, when there is one, always comes
    // last.
    if (v.m3u8First) add("demom3u8", m3u8);
    if (v.withShareLine) add("demoyun", share);
    if (!v.m3u8First) add("demom3u8", m3u8);
    if (!backup.isEmpty()) add("demom3u8b", backup);

    QString remarks;
    switch (v.kind) {
    case Kind::Movie: remarks = v.poster % 2 ? "HD" : "正片"; break;
    case Kind::Variety: remarks = QStringLiteral("更新至第%1期").arg(v.episodes); break;
    // Series and anime from before 2023 read as complete ("全N集"); later ones read as still
    // updating.
    default: remarks = v.year < 2023 ? QStringLiteral("全%1集").arg(v.episodes) : QStringLiteral("更新至第%1集").arg(v.episodes);
    }
    const QString blurb = QStringLiteral("%1%2，%3年出品，主演%4。").arg(v.area, kindWord(v.kind)).arg(v.year).arg(v.actors.join("、"));
    const QString content = QStringLiteral("《%1》是演示站收录的一部%2%3。导演%4，主演%5。本片仅用于客户端的开发与测试，画面为测试图案。")
                                .arg(v.name, v.area, kindWord(v.kind), v.directors.join("、"), v.actors.join("、"));
    Json j;
    j["vod_id"] = s(v.id);
    j["vod_name"] = s(v.name);
    j["type_id"] = s(v.typeId);
    j["type_name"] = s(v.typeName);
    j["vod_time"] = s(timeText(v.time));
    j["vod_remarks"] = s(remarks);
    // poster is the plan's index, so records cycle through eight poster images.
    j["vod_pic"] = s(base + "/img/poster" + QString::number(v.poster % 8) + ".jpg");
    j["vod_play_from"] = s(from.join("$$$"));
    j["vod_play_url"] = s(lines.join("$$$"));
    j["vod_content"] = s(content);
    j["vod_duration"] = v.kind == Kind::Movie ? "95分钟" : "45分钟";
    // The score is written with one decimal, for example 7.3 becomes "7.3". buildD's records turn
    // it back into a number in outward().
    j["vod_douban_score"] = s(QString::number(v.score, 'f', 1));
    j["vod_lang"] = s(v.lang);
    j["vod_year"] = s(QString::number(v.year));
    j["vod_tag"] = s(kTags.at(v.poster % kTags.size()));
    j["vod_actor"] = s(v.actors.join(","));
    j["vod_director"] = s(v.directors.join(","));
    j["vod_blurb"] = s(blurb);
    j["vod_area"] = s(v.area);
    return j;
}

Json category(const QString &id, const QString &name) {
    Json c;
    c["type_id"] = s(id);
    c["type_name"] = s(name);
    return c;
}

// Fills the parts of a plan that follow from its global index g.
void fillCommon(VideoPlan &v, int g, const QString &source) {
    // Callers must set kind and id before this call, because the language depends on kind and the
    // tag is built from id.
    const QStringList rotation = HlsWorld::rotation();
    v.source = source;
    // Years run from 2015 to 2024; g = 3 gives 21 % 10 = 1, which is 2016.
    v.year = 2015 + (g * 7) % 10;
    v.directors = {kDirectors.at(g % kDirectors.size())};
    // Every third index gets a second director, three places further along the list.
    if (g % 3 == 0) v.directors << kDirectors.at((g + 3) % kDirectors.size());
    // The area changes every two indices. Anime is always Japanese; otherwise Hong Kong is
    // Cantonese and every other area is Mandarin.
    v.area = kAreas.at((g / 2) % kAreas.size());
    v.lang = v.kind == Kind::Anime ? "日语" : (v.area == "香港" ? "粤语" : "国语");
    v.actors = {kActors.at(g % kActors.size()), kActors.at((g + 4) % kActors.size())};
    v.program = rotation.at(g % rotation.size());
    // Every fifth index gets a backup program three places further along the rotation, which
    // produces the demom3u8b line.
    v.backupProgram = g % 5 == 0 ? rotation.at((g + 3) % rotation.size()) : QString();
    v.m3u8First = g % 3 == 0;
    v.poster = g;
    // The score runs from 6.0 to 9.9 in steps of 0.1.
    v.score = 6.0 + (g % 40) / 10.0;
    v.tag = source + v.id;
}

int episodesFor(Kind kind, int g) {
    switch (kind) {
    case Kind::Movie: return 1;
    // Episode counts: series 8 to 40, variety 4 to 12, anime 6 to 26.
    case Kind::Series: return 8 + (g * 7) % 33;
    case Kind::Variety: return 4 + g % 9;
    case Kind::Anime: return 6 + (g * 5) % 21;
    }
    return 1;
}

// Source a's plans, shared by a and b.
QList<VideoPlan> plansOfA() {
    QList<VideoPlan> out;
    // g counts across all categories: movies are 0–59 (ids 1001–1060), series 60–83, variety 84–89
    // and anime 90–98, so there are 99 plans in all.
    int g = 0;
    auto push = [&](const QString &name, const QString &typeId, const QString &typeName, Kind kind) {
        VideoPlan v;
        v.kind = kind;
        v.id = QString::number(1001 + g);
        v.name = name;
        v.typeId = typeId;
        v.typeName = typeName;
        v.episodes = episodesFor(kind, g);
        fillCommon(v, g, "a");
        v.time = timeAt(g, 0);
        out << v;
        ++g;
    };
    for (const QString &head : kMovieHeads)
        for (const QString &tail : kMovieTails) push(head + tail, "1", "电影", Kind::Movie);
    for (const QString &head : kSeriesHeads)
        for (const QString &tail : kSeriesTails) push(head + tail == "江湖风云" ? "江湖风云粤语" : head + tail, "2", "电视剧", Kind::Series);
    for (const QString &name : kVariety) push(name, "3", "综艺", Kind::Variety);
    for (const QString &name : kAnime) push(name == "星际小队" ? "星际小队国语版" : name, "4", "动漫", Kind::Anime);
    return out;
}

} // namespace

// buildB, buildC and buildBig each call plansOfA themselves, so they do not depend on buildA
// having run first.
VodCatalog::VodCatalog(const QString &base, const HlsWorld &hls) : m_base(base), m_hls(hls) {
    buildA();
    buildB();
    buildC();
    buildD();
    buildMatching();
    buildBig();
}

// "big": one category of 600 videos (30 pages), for scrolling long grids.
void VodCatalog::buildBig() {
    VodSource src;
    src.key = "big";
    src.name = "演示大片库";
    src.classes = Json::array({category("1", "电影")});
    const QList<VideoPlan> base = plansOfA();
    // The 600 records cycle over a's 99 plans; i = 150 takes plan 51 and gets id 50151 and suffix
    // " 151". Each copy keeps its plan's kind, episode count, tag and source "a", so episode
    // addresses repeat a's.
    for (int i = 0; i < 600; ++i) {
        VideoPlan v = base.at(i % base.size());
        v.id = QString::number(50001 + i);
        v.name = v.name + QStringLiteral(" %1").arg(i + 1);
        // The type is forced to movie because this source has only one category.
        v.typeId = "1";
        v.typeName = "电影";
        v.time = timeAt(i, 0);
        src.videos << makeVideo(v, m_base, m_hls);
    }
    m_sources.insert(src.key, src);
}

void VodCatalog::buildA() {
    VodSource src;
    src.key = "a";
    src.name = "演示影院";
    src.classes = Json::array({category("1", "电影"), category("2", "电视剧"), category("3", "综艺"), category("4", "动漫"), category("5", "纪录片")});
    for (const VideoPlan &v : plansOfA()) src.videos << makeVideo(v, m_base, m_hls);
    m_sources.insert(src.key, src);
}

// b holds a's titles under slightly different names. With g the index in a, g % 8 decides:
// 0 same name and details (directors listed in the other order); 1 name + "国语版"; 2 name + "（中配）";
// 3 same name and year, other director, 10 more episodes; 4 same name, other year and director,
// 10 more episodes; 5 name + "解说"; 6 name + "外传" with nothing else in common; 7 a title of b's own.
// a's "江湖风云粤语" and "星际小队国语版" appear in b as "江湖风云" and "星际小队" (case 0 otherwise).
void VodCatalog::buildB() {
    VodSource src;
    src.key = "b";
    src.name = "演示影视";
    // Maps a's type ids 1–5 to b's 11–15. An id missing from the map would become an empty string.
    const QMap<QString, QString> typeIds = {{"1", "11"}, {"2", "12"}, {"3", "13"}, {"4", "14"}, {"5", "15"}};
    src.classes = Json::array({category("11", "电影"), category("12", "电视剧"), category("13", "综艺"), category("14", "动漫"), category("15", "纪录片")});
    const QList<VideoPlan> plansA = plansOfA();
    int own = 0;
    for (int g = 0; g < plansA.size(); ++g) {
        VideoPlan v = plansA.at(g);
        v.source = "b";
        v.id = QString::number(5001 + g);
        v.tag = "b" + v.id;
        v.typeId = typeIds.value(v.typeId);
        // Offset by 5 hours, so b's records never share a timestamp with a's.
        v.time = timeAt(g, 5);
        // The program is shifted one place along the rotation from a's, so the same title plays a
        // different program in b.
        v.program = HlsWorld::rotation().at((g + 1) % HlsWorld::rotation().size());
        v.m3u8First = g % 2 == 0;
        const bool special = v.name == "江湖风云粤语" || v.name == "星际小队国语版";
        // The two special names always take case 0 after losing their suffix: "国语版" is 3
        // characters and "粤语" is 2. "江湖风云粤语" sits at g = 79, which would otherwise be case 7.
        const int variant = special ? 0 : g % 8;
        if (special) v.name = v.name.chopped(v.name.endsWith("国语版") ? 3 : 2);
        switch (variant) {
        case 0: std::reverse(v.directors.begin(), v.directors.end()); break;
        case 1: v.name += "国语版"; break;
        case 2: v.name += "（中配）"; break;
        case 3: v.directors = {kDirectors.at((g + 1) % kDirectors.size())}; v.episodes += 10; break;
        case 4: v.directors = {kDirectors.at((g + 1) % kDirectors.size())}; v.episodes += 10; v.year -= 3; break;
        case 5: v.name += "解说"; break;
        case 6: v.name += "外传"; v.directors = {kDirectors.at((g + 2) % kDirectors.size())}; v.episodes += 5; v.year -= 1; break;
        // With 99 plans this case runs 11 times (g = 7, 15, … 95, except 79), so the 14 names
        // never wrap.
        case 7: v.name = kBOnly.at(own++ % kBOnly.size()); break;
        }
        src.videos << makeVideo(v, m_base, m_hls);
    }
    m_sources.insert(src.key, src);
}

// c: its own titles, plus "长夜行动" and "繁花似锦" with the same year and directors as in a.
void VodCatalog::buildC() {
    VodSource src;
    src.key = "c";
    src.name = "演示资源";
    src.classes = Json::array({category("1", "电影"), category("2", "电视剧"), category("3", "动漫")});
    const QStringList movies = {"银河快递", "夏日来信", "城市猎人", "雪山救援", "深海迷踪", "沙漠之花", "午夜列车",
                                "时光照相馆", "纸飞机", "老街新事", "回到原点", "最后一站"};
    const QStringList series = {"小巷人家", "大江大河", "山河月明", "向阳而生", "一路繁花", "春风十里", "家的味道", "长河落日"};
    const QStringList anime = {"熊猫侠", "飞天小队", "宝藏岛", "机器人阿奇", "彩虹桥"};
    const QList<VideoPlan> plansA = plansOfA();
    // Indices passed to fillCommon start at 100, so c's derived details do not line up with a's
    // indices 0–98.
    int g = 0;
    auto push = [&](const QString &name, const QString &typeId, const QString &typeName, Kind kind) {
        VideoPlan v;
        v.kind = kind;
        v.id = QString::number(301 + g);
        v.name = name;
        v.typeId = typeId;
        v.typeName = typeName;
        v.episodes = episodesFor(kind, g + 100);
        fillCommon(v, g + 100, "c");
        // Overrides the rotation that fillCommon picked, using the plain g.
        v.program = HlsWorld::rotation().at(g % HlsWorld::rotation().size());
        v.time = timeAt(g, 11);
        // Only "长夜行动" and "繁花似锦" have a namesake among a's plans. For those two, year, directors
        // and episode count are copied after fillCommon.
        for (const VideoPlan &a : plansA) {
            if (a.name != name) continue;
            v.year = a.year;
            v.directors = a.directors;
            v.episodes = a.episodes;
        }
        src.videos << makeVideo(v, m_base, m_hls);
        ++g;
    };
    for (const QString &n : movies) push(n, "1", "电影", Kind::Movie);
    push("长夜行动", "1", "电影", Kind::Movie);
    for (const QString &n : series) push(n, "2", "电视剧", Kind::Series);
    push("繁花似锦", "2", "电视剧", Kind::Series);
    for (const QString &n : anime) push(n, "3", "动漫", Kind::Anime);
    m_sources.insert(src.key, src);
}

// d: the special cases. Its records carry numbers for ids, type ids, years and scores.
void VodCatalog::buildD() {
    VodSource src;
    src.key = "d";
    src.name = "演示剧场";
    // Makes outward() and page() send ids, type ids, years, scores and paging fields with numeric
    // types.
    src.numericKinds = true;
    src.classes = Json::array({category("1", "电影"), category("2", "剧集"), category("3", "少儿")});
    const QStringList rotation = HlsWorld::rotation();
    int g = 0;
    // Each call takes the next g, so ids follow call order from 1. Backup lines are cleared, so no
    // record here has a demom3u8b line.
    auto base = [&](const QString &name, const QString &typeId, const QString &typeName, Kind kind, int episodes) {
        VideoPlan v;
        v.kind = kind;
        v.id = QString::number(1 + g);
        v.name = name;
        v.typeId = typeId;
        v.typeName = typeName;
        v.episodes = episodes;
        fillCommon(v, g + 200, "d");
        v.backupProgram.clear();
        v.time = timeAt(g, 17);
        ++g;
        return v;
    };
    auto hlsUrl = [&](const QString &program, const QString &tag) { return m_hls.episodeUrl(program, tag); };

    // 1: no m3u8 line at all (only web pages); a and c hold the same title.
    {
        VideoPlan v = base("长夜行动", "1", "电影", Kind::Movie, 1);
        // a's first plan is "长夜行动" at index 0.
        const VideoPlan a = plansOfA().first();
        v.year = a.year;
        v.directors = a.directors;
        Json j = makeVideo(v, m_base, m_hls);
        j["vod_play_from"] = "demoyun";
        j["vod_play_url"] = s("正片$" + m_base + "/share/d/1/1.html");
        src.videos << j;
    }
    // 2: updated after the cut-off date of the client: refused at play time.
    {
        VideoPlan v = base("新片抢先看", "1", "电影", Kind::Movie, 1);
        // This is later than every generated time, since the newest is 2024-10-25.
        v.time = QDateTime(QDate(2024, 11, 1), QTime(20, 0), Qt::UTC);
        src.videos << makeVideo(v, m_base, m_hls);
    }
    // 3: episode titles in odd forms, malformed episodes and a trailing "#".
    {
        VideoPlan v = base("剧名格式测试", "2", "剧集", Kind::Series, 4);
        Json j = makeVideo(v, m_base, m_hls);
        const QString t = "d3e";
        j["vod_play_from"] = "demom3u8";
        // The fifth episode has an extra "$extra" field, the sixth has no "$" at all, and the
        // trailing "#" leaves an empty last piece.
        j["vod_play_url"] = s(QStringLiteral("第 01 集$%1#EP002 $%2#立即播放 (HD)$%3#HD中字$%4#第5集$%5$extra#第6集#")
                                  .arg(hlsUrl("ads", t + "1"), hlsUrl("plain", t + "2"), hlsUrl("enc", t + "3"), hlsUrl("abs", t + "4"),
                                       hlsUrl("rel", t + "5")));
        src.videos << j;
    }
    // 4: first episode "正片" (no automatic next episode), then a "花絮".
    {
        VideoPlan v = base("正片测试", "1", "电影", Kind::Movie, 2);
        Json j = makeVideo(v, m_base, m_hls);
        j["vod_play_from"] = "demom3u8";
        j["vod_play_url"] = s("正片$" + hlsUrl("ads", "d4e1") + "#花絮$" + hlsUrl("plain", "d4e2"));
        src.videos << j;
    }
    // 5: ten episodes of plain playlists (reverse-grid rule, next episode).
    {
        VideoPlan v = base("十集连续剧", "2", "剧集", Kind::Series, 10);
        v.program = "plain";
        v.withShareLine = false;
        src.videos << makeVideo(v, m_base, m_hls);
    }
    // 6: episodes that cannot be played or rewritten.
    {
        VideoPlan v = base("播放失败演示", "2", "剧集", Kind::Series, 5);
        Json j = makeVideo(v, m_base, m_hls);
        j["vod_play_from"] = "demom3u8";
        j["vod_play_url"] = s(QStringLiteral("第01集$%1#第02集$%2#第03集$%3#第04集$%4#第05集$%5")
                                  .arg(hlsUrl("broken", "d6e1"), hlsUrl("noheader", "d6e2"), hlsUrl("nosegments", "d6e3"),
                                       m_base + "/hls/missing/d6e4/index.m3u8", hlsUrl("master2", "d6e5")));
        src.videos << j;
    }
    // 7: most optional fields absent.
    {
        VideoPlan v = base("缺项影片", "1", "电影", Kind::Movie, 1);
        Json full = makeVideo(v, m_base, m_hls);
        Json j;
        // Only these seven keys are copied, so outward() later finds no vod_year or
        // vod_douban_score to convert.
        for (const char *key : {"vod_id", "vod_name", "type_id", "type_name", "vod_time", "vod_play_from", "vod_play_url"}) j[key] = full[key];
        src.videos << j;
    }
    // 8: a poster address that answers 404.
    {
        VideoPlan v = base("海报失效", "3", "少儿", Kind::Anime, 6);
        Json j = makeVideo(v, m_base, m_hls);
        j["vod_pic"] = s(m_base + "/img/missing.jpg");
        src.videos << j;
    }
    // g is 8 here, so these four get 14–17 episodes. The program is picked after base() has
    // already advanced g.
    for (const QString &name : {QStringLiteral("小熊过河"), QStringLiteral("数星星"), QStringLiteral("彩色气球"), QStringLiteral("跳跳蛙")}) {
        VideoPlan v = base(name, "3", "少儿", Kind::Anime, 6 + g);
        v.program = rotation.at(g % rotation.size());
        src.videos << makeVideo(v, m_base, m_hls);
    }
    m_sources.insert(src.key, src);
}

// m: 雾港谜案 (2020, directors 张远,李青, 12 episodes) and its variants 国语版, 粤语 and 解说; 夜航船
// with no m3u8 line (the page falls back to a matched line); two videos updated exactly at and
// after midnight of 2024-10-27.
// n: the hits of that family: the same name with the directors in the other order; the same name
// and year only (other director, 22 episodes); 外传 sharing only the year; 解说 sharing year,
// directors and count; the same name and details without any m3u8 line; and 夜航船 with episodes.
void VodCatalog::buildMatching() {
    // Details derive from id % 97 (9001 gives 77), then year, directors and program are
    // overwritten so the compared fields are exactly as given.
    auto plan = [&](const QString &key, const QString &id, const QString &name, int year, const QStringList &directors, int episodes) {
        VideoPlan v;
        v.kind = Kind::Series;
        v.source = key;
        v.id = id;
        v.name = name;
        v.typeId = "1";
        v.typeName = "电视剧";
        v.episodes = episodes;
        fillCommon(v, id.toInt() % 97, key);
        v.year = year;
        v.directors = directors;
        v.backupProgram.clear();
        v.program = "plain";
        // 9001 % 50 = 1, so that record sits one step, plus 3 hours, before the newest time.
        v.time = timeAt(id.toInt() % 50, 3);
        return v;
    };
    // Replaces every line with a single share-page episode addressed by the record's own id.
    auto noM3u8 = [&](Json j, const QString &key) {
        j["vod_play_from"] = "demoyun";
        j["vod_play_url"] = s("第01集$" + m_base + "/share/" + key + "/" + QString::fromStdString(j["vod_id"].get<std::string>()) + "/1.html");
        return j;
    };
    const QStringList zy = {"张远", "李青"};

    VodSource m;
    m.key = "m";
    m.name = "演示对照";
    m.classes = Json::array({category("1", "电视剧")});
    m.videos << makeVideo(plan("m", "9001", "雾港谜案", 2020, zy, 12), m_base, m_hls);
    m.videos << makeVideo(plan("m", "9002", "雾港谜案国语版", 2020, zy, 12), m_base, m_hls);
    m.videos << makeVideo(plan("m", "9003", "雾港谜案粤语", 2020, zy, 12), m_base, m_hls);
    m.videos << makeVideo(plan("m", "9004", "雾港谜案解说", 2020, {"陈舟"}, 3), m_base, m_hls);
    m.videos << noM3u8(makeVideo(plan("m", "9005", "夜航船", 2018, {"周行"}, 6), m_base, m_hls), "m");
    for (const auto &[id, name, hour] : {std::tuple{"9006", "截止日零点", 0}, std::tuple{"9007", "截止日八点", 8}}) {
        VideoPlan v = plan("m", id, name, 2024, {"刘一"}, 4);
        v.time = QDateTime(QDate(2024, 10, 27), QTime(hour, 0), Qt::UTC); // written as local "2024-10-27 HH:00:00"
        m.videos << makeVideo(v, m_base, m_hls);
    }
    m_sources.insert(m.key, m);

    VodSource n;
    n.key = "n";
    n.name = "演示对照二";
    n.classes = Json::array({category("1", "电视剧")});
    n.videos << makeVideo(plan("n", "9101", "雾港谜案", 2020, {"李青", "张远"}, 12), m_base, m_hls);
    n.videos << makeVideo(plan("n", "9102", "雾港谜案", 2020, {"王默"}, 22), m_base, m_hls);
    n.videos << makeVideo(plan("n", "9103", "雾港谜案外传", 2020, {"孙岚"}, 30), m_base, m_hls);
    n.videos << makeVideo(plan("n", "9104", "雾港谜案解说", 2020, zy, 12), m_base, m_hls);
    n.videos << noM3u8(makeVideo(plan("n", "9105", "雾港谜案", 2020, zy, 12), m_base, m_hls), "n");
    n.videos << makeVideo(plan("n", "9106", "夜航船", 2018, {"周行"}, 6), m_base, m_hls);
    m_sources.insert(n.key, n);
}

// Returns null for an unknown key.
const VodSource *VodCatalog::source(const QString &key) const {
    auto it = m_sources.constFind(key);
    return it == m_sources.constEnd() ? nullptr : &it.value();
}

// The record as the source sends it: d turns ids, type ids, years and scores into numbers.
Json VodCatalog::outward(const VodSource &source, const Json &video) const {
    // Only keys present are converted, because record 7 lacks year and score. std::stoi and
    // std::stod would throw on non-numeric text.
    if (!source.numericKinds) return video;
    Json j = video;
    for (const char *key : {"vod_id", "type_id", "vod_year"})
        if (j.contains(key)) j[key] = std::stoi(j[key].get<std::string>());
    if (j.contains("vod_douban_score")) j["vod_douban_score"] = std::stod(j["vod_douban_score"].get<std::string>());
    return j;
}

Json VodCatalog::page(const VodSource &source, const QList<Json> &all, int pageNo) const {
    const int total = int(all.size());
    // This is a ceiling division; an empty list gives 0 pages.
    const int pageCount = (total + pageSize - 1) / pageSize;
    Json list = Json::array();
    // A page past the end, or below 1, yields an empty list while the totals stay correct.
    for (int i = (pageNo - 1) * pageSize; i >= 0 && i < total && i < pageNo * pageSize; ++i) list.push_back(outward(source, all.at(i)));
    Json classes = Json::array();
    for (const Json &c : source.classes) {
        Json o = c;
        if (source.numericKinds) o["type_id"] = std::stoi(c["type_id"].get<std::string>());
        classes.push_back(o);
    }
    Json j;
    j["code"] = 1;
    j["msg"] = "数据列表";
    // Each source mixes text and numbers across the paging fields, and d uses the opposite mix
    // from the others.
    if (source.numericKinds) {
        j["page"] = std::to_string(pageNo);
        j["pagecount"] = pageCount;
        j["limit"] = pageSize;
        j["total"] = std::to_string(total);
    } else {
        j["page"] = pageNo;
        j["pagecount"] = pageCount;
        j["limit"] = std::to_string(pageSize);
        j["total"] = total;
    }
    j["list"] = list;
    j["class"] = classes;
    return j;
}

SiteReply VodCatalog::answer(const VodSource &source, const SiteRequest &request) const {
    bool ok = false;
    int pageNo = request.query("pg").toInt(&ok);
    // A missing, non-numeric or non-positive pg becomes page 1.
    if (!ok || pageNo < 1) pageNo = 1;

    QList<Json> latest = source.videos;
    // Newest first. The stable sort keeps build order among equal times.
    std::stable_sort(latest.begin(), latest.end(), [](const Json &x, const Json &y) { return x["vod_time"] > y["vod_time"]; });

    // A request with no query at all gets the first page of the newest records.
    if (request.queryEmpty()) return SiteReply::json(page(source, latest, 1));

    // ids wins over wd and t. Matches follow the order of the ids in the request, a repeated id
    // repeats its record, and the result is always page 1 of unsorted records.
    if (request.hasQuery("ids")) {
        QList<Json> found;
        for (const QString &id : request.query("ids").split(',', Qt::SkipEmptyParts))
            for (const Json &v : source.videos)
                if (QString::fromStdString(v["vod_id"].get<std::string>()) == id.trimmed()) found << v;
        return SiteReply::json(page(source, found, 1));
    }
    if (request.hasQuery("wd")) {
        // An empty or blank wd matches every name, because contains("") is true.
        const QString word = request.query("wd").trimmed();
        QList<Json> found;
        for (const Json &v : source.videos)
            if (QString::fromStdString(v["vod_name"].get<std::string>()).contains(word, Qt::CaseInsensitive)) found << v;
        return SiteReply::json(page(source, found, pageNo));
    }
    const QString typeId = request.query("t");
    // Without a t value, for example a request with only pg, the result is the newest-first list
    // at that page.
    if (typeId.isEmpty()) return SiteReply::json(page(source, latest, pageNo));
    QList<Json> found;
    // Type filtering keeps build order, not time order.
    for (const Json &v : source.videos)
        if (QString::fromStdString(v["type_id"].get<std::string>()) == typeId) found << v;
    return SiteReply::json(page(source, found, pageNo));
}

QStringList VodCatalog::suggest(const QString &text, int limit) const {
    QStringList out;
    if (text.trimmed().isEmpty()) return out;
    // Sources are scanned in m_sources order, and each name is listed once even when several
    // sources carry it.
    for (const VodSource &src : m_sources) {
        for (const Json &v : src.videos) {
            const QString name = QString::fromStdString(v["vod_name"].get<std::string>());
            if (name.contains(text.trimmed(), Qt::CaseInsensitive) && !out.contains(name)) out << name;
            if (out.size() >= limit) return out;
        }
    }
    return out;
}

bool VodCatalog::resolvePlayToken(const QString &token, QString *url, QString *error) const {
    // token: "c<vod_id>-<episode>", episode counted from 1 in the video's m3u8 line.
    const int dash = token.indexOf('-');
    // The token needs at least one character between 'c' and the dash: "c301-2" has dash = 4,
    // while "c-1" is refused.
    if (!token.startsWith('c') || dash < 2) {
        *error = QStringLiteral("无效的播放标识");
        return false;
    }
    const QString id = token.mid(1, dash - 1);
    // An episode part that is not a number becomes 0 and is refused below.
    const int episode = token.mid(dash + 1).toInt();
    // This relies on source "c" existing, which buildC guarantees.
    for (const Json &v : source("c")->videos) {
        if (QString::fromStdString(v["vod_id"].get<std::string>()) != id) continue;
        const QString name = QString::fromStdString(v["vod_name"].get<std::string>());
        for (const QString &line : QString::fromStdString(v["vod_play_url"].get<std::string>()).split("$$$")) {
            // The first line containing "m3u8" is used. Share-page addresses end in ".html", so
            // whether m3u8First is set does not matter.
            if (!line.contains("m3u8")) continue;
            const QStringList episodes = line.split('#');
            // An out-of-range episode leaves the loop and reports "未找到该集".
            if (episode < 1 || episode > episodes.size()) break;
            // The last episode of "一路繁花" is not out yet: the script reports it as an error.
            if (name == "一路繁花" && episode == episodes.size()) {
                *error = QStringLiteral("该集暂未上线，请稍后再试");
                return false;
            }
            *url = episodes.at(episode - 1).section('$', 1);
            return true;
        }
    }
    *error = QStringLiteral("未找到该集");
    return false;
}
