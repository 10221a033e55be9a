pragma Singleton
import QtQuick
import Mivo

// The route table: route name → screen. Screens listed in `built` exist; any other route opens an
// empty page titled with its name until its screen is built.
QtObject {
    readonly property var routes: ({
        "/home": "HomeView",
        "/search-main": "SearchMainView",
        "/play-list": "VideoListView",
        "/favorite-list": "FavoriteListView",
        "/down-load": "DownLoadView",
        "/setting": "SettingView",
        "/live": "LiveView",
        "/t-v-key-board-listen": "TVKeyBoardListenView",
        "/live-source-settings": "LiveSourcesView",
        "/video-sources": "VideoSourcesView",
        "/add-source": "AddSourceView",
        "/class-main": "ClassMainView",
        "/search-list-view": "SearchListViewView",
        "/video-detail": "VideoDetailView",
        "/play": "PlayUrlView",
        "/player-fullscreen": "FullscreenPlayerView",
        "/mivo-web-view": "MivoWebView"
    })
    // The screens that exist, each with the QML module that holds it.
    readonly property var built: ({
        "HomeView": "MivoApp",
        "ClassMainView": "MivoClassMain",
        "SearchMainView": "MivoSearch",
        "FavoriteListView": "MivoFavoriteList",
        "DownLoadView": "MivoDownload",
        "VideoSourcesView": "MivoVideoSources",
        "AddSourceView": "MivoVideoSources",
        "VideoDetailView": "MivoDetailView",
        "LiveView": "MivoLive",
        "LiveSourcesView": "MivoLive",
        "PlayUrlView": "MivoApp",
        "FullscreenPlayerView": "Mivo",
        "SettingView": "MivoSettingView",
        "TVKeyBoardListenView": "MivoSettingView",
        "MivoWebView": "MivoSettingView"
    })
    readonly property string placeholderUrl: "qrc:/MivoApp/PlaceholderPage.qml"

    function screenUrl(name) {
        return built[name] !== undefined ? "qrc:/" + built[name] + "/" + name + ".qml" : ""
    }
    function routeUrl(route) { return screenUrl(routes[route] || "") }
}
