// The click handlers of the start window's four buttons.
#pragma once

namespace lantrel {

// Looks the song number up and shows the direct MP3 link.
void OnFetchClicked();

// Puts LinkEdit's text on the clipboard.
void OnCopyClicked();

// Shows the usage instructions in a box that closes itself after 30 seconds.
void OnHelpClicked();

// Opens the picture with illustrated instructions in the browser.
void OnPictureHelpClicked();

// Texts of the three helper buttons (UTF-8).
inline constexpr const char* kHelpBoxTitle = "Velmor提示：关闭倒计时";
inline constexpr const char* kUsageText =
    "打开酷我官方网站(点我传送),在首页搜索栏输入你想要的歌曲\r\n"
    "在下面找一首歌曲复制试听地址，并记录下地址中的数字";
inline constexpr const char* kHelpBoxButton = "确定";
inline constexpr long long kHelpBoxCountdownMs = 30000;
inline constexpr const char* PictureHelpAddress = "http://img.imghost.example/516613/a5685364ca9a0b85.png";

}  // namespace lantrel
