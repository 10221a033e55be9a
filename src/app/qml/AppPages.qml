pragma Singleton
import QtQuick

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
        "/class-main": "ClassMainView",
        "/search-list-view": "SearchListViewView",
        "/video-detail": "VideoDetailView",
        "/play": "PlayUrlView",
        "/player-fullscreen": "FullscreenPlayerView"
    })
    readonly property var built: ["HomeView", "ClassMainView", "PlayUrlView", "FullscreenPlayerView"]

    function screenUrl(name) {
        return built.indexOf(name) >= 0 ? "qrc:/Mivo/" + name + ".qml" : ""
    }
    function routeUrl(route) { return screenUrl(routes[route] || "") }
}
