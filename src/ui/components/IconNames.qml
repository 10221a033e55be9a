pragma Singleton
import QtQuick

// The Chinese name a screen reader gives an icon button, by its glyph (the glyphs' ligatures are
// English); one table for every button.
QtObject {
    readonly property var byGlyph: ({
        "arrow_back": "返回", "close": "关闭", "play_arrow": "播放", "pause": "暂停", "play_circle": "播放",
        "fullscreen": "全屏", "fullscreen_exit": "退出全屏", "delete": "删除", "delete_outline": "删除",
        "add": "添加", "remove": "移除", "file_download": "下载", "download_for_offline": "下载选择",
        "swap_vert": "倒序", "refresh": "刷新", "picture_in_picture_alt": "画中画", "list": "列表",
        "category": "分类", "cast": "投屏", "favorite": "已收藏", "favorite_border": "收藏",
        "drag_indicator": "移动", "check_box": "已全选", "check_box_outline_blank": "全选",
        "drive_file_move": "移动", "toggle_on": "切换显示", "toggle_off": "切换显示", "warning": "提示",
        "system_update": "检查更新", "search": "搜索", "screen_rotation": "旋转屏幕", "radar": "搜索设备",
        "more_vert": "更多", "folder_open": "打开文件", "chat_bubble_outline": "意见反馈",
        "arrow_upward": "向上", "arrow_downward": "向下", "settings": "设置"
    })
    function of(glyph) { return byGlyph[glyph] || "" }
}
