// The song-information query of the music service.
#pragma once

#include <string_view>

namespace lantrel {

// The address of the song-information endpoint up to the song number, which goes on the end.
inline constexpr std::string_view SongInfoQueryPrefix = "http://player.kuwo.cn/webmusic/st/getNewMuiseByRid?rid=MUSIC_";

}  // namespace lantrel
