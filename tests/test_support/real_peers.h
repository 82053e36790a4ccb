// Real HTTP peers from Debian's packages, started by tests on loopback ports in a temporary directory with their
// own configuration, as the current user, and stopped when the object ends: nginx (Basic authentication, a
// redirect, a large body, https with a certificate from a test authority made here) and tinyproxy (a forward proxy
// with Basic authentication).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lantrel::test {

// A fresh directory under the system's temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t FreeLoopbackPort();

// A child process, ended (SIGTERM, then SIGKILL) and reaped when the object ends.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Starts `program` with `args` (argv[1..]); stdout and stderr go to `logFile`. False when it cannot start.
  bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& logFile);
  void Stop();

 private:
  pid_t pid_ = -1;
};

class NginxPeer {
 public:
  static constexpr const char* kProgram = "/usr/sbin/nginx";
  static constexpr const char* kServerName = "lantrel.test";
  static constexpr const char* kUser = "lantrel";
  static constexpr const char* kPassword = "s3cret:pw";
  static constexpr std::size_t kLargeSize = 24u << 20;

  // Why the peer cannot run here (the program is missing), or nullopt.
  static std::optional<std::string> Missing();

  // Starts nginx; throws std::runtime_error when it does not come up.
  // Served: /hello.txt ("hello from nginx\n"), /large.bin (kLargeSize bytes of LargeByte), /auth/secret.txt behind
  // Basic authentication, /redirect (302 to /hello.txt), /to-http (302 from wherever to the http port), on http and
  // on https (certificate for kServerName and 127.0.0.1, signed by the authority in caFile()).
  NginxPeer();
  ~NginxPeer();
  NginxPeer(const NginxPeer&) = delete;
  NginxPeer& operator=(const NginxPeer&) = delete;

  std::uint16_t httpPort() const { return httpPort_; }
  std::uint16_t httpsPort() const { return httpsPort_; }
  const std::string& caFile() const { return caFile_; }
  static char LargeByte(std::size_t i) { return static_cast<char>((i * 31) ^ (i >> 13)); }

 private:
  TempDir dir_;
  ChildProcess process_;
  std::uint16_t httpPort_ = 0, httpsPort_ = 0;
  std::string caFile_;
};

class TinyproxyPeer {
 public:
  static constexpr const char* kProgram = "/usr/bin/tinyproxy";
  static constexpr const char* kUser = "proxyuser";
  static constexpr const char* kPassword = "proxypass";

  static std::optional<std::string> Missing();

  // Starts tinyproxy with Basic authentication; throws std::runtime_error when it does not come up.
  TinyproxyPeer();
  ~TinyproxyPeer();
  TinyproxyPeer(const TinyproxyPeer&) = delete;
  TinyproxyPeer& operator=(const TinyproxyPeer&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  TempDir dir_;
  ChildProcess process_;
  std::uint16_t port_ = 0;
};

}  // namespace lantrel::test
