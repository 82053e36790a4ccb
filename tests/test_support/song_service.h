// The song-information service as the window's tests meet it: its answers'
// form, and a scope in which requests for its host go to a server on
// 127.0.0.1 instead.
#pragma once

#include <cstdint>
#include <string>

#include "platform/winhttp_testing.h"

namespace lantrel::test {

inline constexpr const char* kServiceHost = "player.kuwo.cn";
inline constexpr const char* kSongQueryPath = "/webmusic/st/getNewMuiseByRid?rid=MUSIC_";

// An answer in the service's own form: a GBK text with the host and path
// among other elements ("青花瓷" is the song's name).
inline std::string ServiceAnswer(const std::string& host, const std::string& path) {
  return "<Song>\r\n<name>\xC7\xE0\xBB\xA8\xB4\xC9</name>\r\n<singer>x</singer>\r\n<mp3dl>" + host +
         "</mp3dl>\r\n<mp3path>" + path + "</mp3path>\r\n<mp3size>4.1 MB</mp3size>\r\n</Song>\r\n";
}

// Sends the service's host (port 80) to a server on 127.0.0.1 for the life of the scope.
class ServiceOnLoopback {
 public:
  explicit ServiceOnLoopback(std::uint16_t port) { testing::WinHttpTestConnectTo(kServiceHost, 80, "127.0.0.1", port); }

 private:
  testing::ScopedWinHttpTestHooks hooks_;
};

}  // namespace lantrel::test
