// The start window: its window id, the ids of its units and its form data.
#pragma once

#include "platform/form_data.h"

namespace lantrel {

inline constexpr WindowId StartWindow = 0x52010001;

inline constexpr UnitId StartWindowOwnUnit = 0x06010000;
inline constexpr UnitId PictureHelpButton = 0x16011F00;
inline constexpr UnitId HelpButton = 0x16011EFD;
inline constexpr UnitId SiteLabel = 0x16011EFB;
inline constexpr UnitId TitleLabel = 0x16011EFA;
inline constexpr UnitId CopyButton = 0x16011EF8;
inline constexpr UnitId HiddenHtmlView = 0x16011EF0;
inline constexpr UnitId Mp3Label = 0x16011EEE;
inline constexpr UnitId NumberLabel = 0x16011EED;
inline constexpr UnitId FetchButton = 0x16010007;
inline constexpr UnitId LinkEdit = 0x16010006;
inline constexpr UnitId PathEdit = 0x16010005;
inline constexpr UnitId HostEdit = 0x16010004;
inline constexpr UnitId SongNumberEdit = 0x16010003;
inline constexpr UnitId SkinWindow = 0x16010002;

// The texts the window starts with (UTF-8).
inline constexpr const char* kSampleSongNumber = "6863658";
inline constexpr const char* kSampleLink = "http://other.web.ra01.sycdn.kuwo.cn/resource/n2/5/30/2584548274.mp3";

// StartWindow and its fourteen units, the click handlers bound.
WindowForm StartWindowForm();

// The program's form data: StartWindow alone.
FormData ProgramFormData();

}  // namespace lantrel
