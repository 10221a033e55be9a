import QtWebEngine

// The web page screen's engine view, in a file of its own so that Qt WebEngine is imported only
// when MivoWebView loads it (after SettingScreens.prepareWebEngine).
WebEngineView {
    objectName: "webEngineView"
}
