import QtQuick
import QtQuick.Layouts
import MivoCore
import Mivo
import MivoSearch

// The search screen: the field with its suggestions, then (in this order of precedence) the
// suggestions, the results of the submitted word, the search history, or "没有搜索记录".
// Pushed from the category home it has a "取消" button.
FocusScope {
    id: root
    objectName: "searchMainView"
    property bool isPush: false
    // Held as var: Qt 6.4's compiled bindings fail to assign an invokable's object result to a
    // typed property.
    readonly property var controller: SearchScreens.main()
    readonly property bool showSuggest: controller.isShowSuggest && controller.suggestList.length > 0

    function submit(word) {
        field.text = word
        root.controller.searchWord = word
        // The results' status line takes the focus once they are there; else the body does.
        Qt.callLater(() => {
            if (results.item && results.visible) results.item.focusFirst()
            else body.forceActiveFocus()
        })
    }
    function cancel() {
        if (root.controller.searchWord !== "") {
            root.controller.searchWord = ""
            field.forceActiveFocus()
        } else {
            SearchScreens.closeMain()
            Router.pop()
        }
    }

    // The results whose source states the panel shows (null once they are gone).
    property var panelController: null
    function showStatus(controller) {
        panelController = controller
        Toast.showCommonPresent(statusPanel, { leftTitle: "各源搜索状态" })
    }
    Component {
        id: statusPanel
        Column {
            objectName: "sourceStatusPanel"
            width: 420
            padding: 16
            spacing: 6
            Repeater {
                model: root.panelController ? root.panelController.statusRows : []
                delegate: RowLayout {
                    required property var modelData
                    required property int index
                    objectName: "sourceStatus_" + index
                    width: 388
                    spacing: 8
                    FText { Layout.preferredWidth: 110; Layout.alignment: Qt.AlignTop; text: modelData.name; maxLines: 1 }
                    // A failure's reason wraps: it is what the user opened the panel to read.
                    FText {
                        Layout.fillWidth: true
                        text: modelData.state
                        color: modelData.state.startsWith("失败") ? Theme.error : Theme.onSurfaceVariant
                        maxLines: 3
                    }
                    FText { Layout.preferredWidth: 64; Layout.alignment: Qt.AlignTop; text: modelData.ms >= 0 ? modelData.ms + " ms" : ""; color: Theme.onSurfaceVariant; alignment: Text.AlignRight }
                }
            }
        }
    }


    // Pushed, the screen takes the keys at once; as a home tab the field is the focus within it
    // and the tab gets the keys when it is shown (built in the background it must not take them).
    Component.onCompleted: {
        field.text = controller.searchWord
        if (isPush) field.forceActiveFocus()
        else field.focus = true
    }
    Connections {
        target: root.controller
        function onSearchWordChanged() { if (field.text !== root.controller.searchWord) field.text = root.controller.searchWord }
    }
    Keys.onEscapePressed: root.isPush ? root.cancel() : (root.controller.searchWord = "")

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 8
            Rectangle {
                objectName: "searchBox"
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                radius: 22
                color: Theme.surfaceVariant
                border.width: field.activeFocus ? 2 : 0
                border.color: Theme.primary
                Icon { id: searchIcon; name: "search"; size: 22; color: Theme.onSurfaceVariant; x: 12; anchors.verticalCenter: parent.verticalCenter }
                TextInput {
                    id: field
                    objectName: "searchField"
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "搜索"
                    Accessible.description: "搜你想看的"
                    anchors.left: searchIcon.right
                    anchors.right: clearButton.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    font.pixelSize: 16
                    color: Theme.onSurface
                    clip: true
                    onTextEdited: root.controller.textEdited(text)
                    onAccepted: root.submit(text)
                    Keys.onDownPressed: body.forceActiveFocus()
                    FText {
                        visible: field.text === ""
                        text: "搜你想看的"
                        fontSize: 16
                        color: Theme.onSurfaceVariant
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                IconButton {
                    id: clearButton
                    objectName: "clearButton"
                    accessibleName: "清除文字"
                    visible: field.text !== ""
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    iconSize: 18
                    icon: "close"
                    onTapped: { field.text = ""; root.controller.clearText(); field.forceActiveFocus() }
                }
            }
            FButton {
                objectName: "cancelButton"
                visible: root.isPush
                boxHeight: 44
                boxWidth: 64
                radius: 10
                onTapped: root.cancel()
                FText { anchors.centerIn: parent; text: "取消"; fontSize: 16; color: Theme.primary }
            }
        }

        FocusScope {
            id: body
            objectName: "searchBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Keys.onUpPressed: field.forceActiveFocus()

            ListView {
                id: suggestions
                objectName: "suggestList"
                anchors.fill: parent
                visible: root.showSuggest
                focus: visible
                clip: true
                model: root.controller.suggestList
                delegate: FButton {
                    id: suggestion
                    required property string modelData
                    required property int index
                    objectName: "suggest_" + index
                    width: suggestions.width
                    boxHeight: 44
                    onTapped: root.submit(modelData)
                    FText { x: 16; anchors.verticalCenter: parent.verticalCenter; text: suggestion.modelData; fontSize: 16 }
                }
            }

            Loader {
                id: results
                objectName: "searchResults"
                anchors.fill: parent
                visible: !root.showSuggest && root.controller.searchWord !== ""
                active: visible
                focus: visible
                sourceComponent: SearchListViewView {
                    searchWord: root.controller.searchWord
                    onStatusRequested: controller => root.showStatus(controller)
                }
            }

            Flickable {
                id: historyView
                objectName: "historyList"
                anchors.fill: parent
                visible: !root.showSuggest && root.controller.searchWord === "" && root.controller.historyList.length > 0
                contentHeight: historyColumn.height
                clip: true
                FocusScope {
                    width: historyView.width
                    height: historyColumn.height
                    focus: historyView.visible
                    Column {
                        id: historyColumn
                        width: parent.width
                        Item {
                            width: parent.width
                            height: 44
                            FButton {
                                objectName: "clearHistory"
                                anchors.right: parent.right
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                boxHeight: 36
                                boxWidth: clearLabel.implicitWidth + 24
                                radius: 8
                                focus: true
                                KeyNavigation.down: historyRepeater.count > 0 ? historyRepeater.itemAt(0).wordButton : null
                                onTapped: root.controller.clearHistory()
                                FText { id: clearLabel; anchors.centerIn: parent; text: "清空历史记录"; color: Theme.primary }
                            }
                        }
                        Repeater {
                            id: historyRepeater
                            model: root.controller.historyList
                            delegate: Item {
                                id: historyRow
                                required property string modelData
                                required property int index
                                readonly property alias wordButton: wordButton
                                width: historyColumn.width
                                height: 44
                                FButton {
                                    id: wordButton
                                    objectName: "history_" + historyRow.index
                                    anchors.left: parent.left
                                    anchors.right: removeButton.left
                                    boxHeight: 44
                                    KeyNavigation.right: removeButton
                                    KeyNavigation.up: historyRow.index > 0 ? historyRepeater.itemAt(historyRow.index - 1).wordButton : null
                                    KeyNavigation.down: historyRow.index + 1 < historyRepeater.count ? historyRepeater.itemAt(historyRow.index + 1).wordButton : null
                                    onTapped: root.submit(historyRow.modelData)
                                    FText { x: 16; anchors.verticalCenter: parent.verticalCenter; text: historyRow.modelData; fontSize: 16 }
                                }
                                IconButton {
                                    id: removeButton
                                    objectName: "removeHistory_" + historyRow.index
                                    accessibleName: "删除 " + historyRow.modelData
                                    anchors.right: parent.right
                                    anchors.rightMargin: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    icon: "close"
                                    iconSize: 18
                                    KeyNavigation.left: wordButton
                                    onTapped: root.controller.removeHistoryWord(historyRow.modelData)
                                }
                            }
                        }
                    }
                }
            }

            FText {
                objectName: "noHistory"
                anchors.centerIn: parent
                visible: !root.showSuggest && root.controller.searchWord === "" && root.controller.historyList.length === 0
                text: "没有搜索记录"
                color: Theme.onSurfaceVariant
            }
        }
    }
}
