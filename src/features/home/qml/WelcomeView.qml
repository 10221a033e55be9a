import QtQuick
import MivoCore
import Mivo
import MivoHome

// The welcome sheet, with its live countdown.
Column {
    id: root
    readonly property int n: HomeController.welcomeCountdown
    objectName: "welcomeView"
    width: parent ? parent.width : 400
    padding: 20
    spacing: 12

    FText {
        text: "欢迎使用 mivo影视"
        fontSize: 20
        fontWeight: Font.Bold
    }
    Text {
        objectName: "welcomeText"
        width: root.width - 2 * root.padding
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: Theme.fontFamily
        font.pixelSize: 14
        color: Theme.onSurface
        text: "** 请勿相信任何广告，" + root.n + " 秒后自动关闭弹窗**\n"
              + "    \n"
              + "# 本次更新\n"
              + "- 新增执行脚本功能，求脚本大佬支持合作\n"
              + "- 全屏增加旋转按钮\n"
              + "- 修复部分已知问题\n"
              + "\n"
              + "# 其他    \n"
              + "- 欢迎反馈问题和意见\n"
              + "    "
    }
}
