/*
 * Sets up and runs the test peers. Certificates, passwords and server configuration are written
 * into a TempDir. Each openssl step runs to completion through Run or MustRun, and the server is
 * then started as a ChildProcess and polled on its loopback ports until it accepts connections.
 * Any failed step throws std::runtime_error with the relevant log text attached. In each peer,
 * process_ is declared after dir_, so it is destroyed first: the server is stopped before its
 * directory is removed.
 */
#include "test_support/real_peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace lantrel::test {
namespace {

namespace fs = std::filesystem;

// Opening truncates any existing file. The stream state is checked only after writing because a
// failed open also leaves the stream failed, so one check covers both.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Returns an empty string when the file cannot be opened, so error messages that append a log can
// still be built.
std::string ReadFile(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
  }
  return text;
}

// Runs a program to its end and returns its exit status; its output goes to `logFile`.
int Run(const std::vector<std::string>& argv, const std::string& logFile) {
  // execv does not search PATH, so argv[0] must be an absolute path. If exec fails the child exits
  // with 127, which the caller sees as a nonzero status; death by a signal gives -1.
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // O_APPEND lets several runs share one setup log without overwriting each other's output.
    const int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    // The pointers refer to strings in argv, which stay valid in the child until exec replaces its
    // image.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void MustRun(const std::vector<std::string>& argv, const std::string& logFile) {
  // The message names the program and its first argument, for example "failed: /usr/bin/openssl
  // req", followed by the whole log.
  if (Run(argv, logFile) != 0) {
    throw std::runtime_error("failed: " + argv[0] + " " + (argv.size() > 1 ? argv[1] : "") + "\n" + ReadFile(logFile));
  }
}

// Each call opens and immediately closes a fresh connection. On loopback, a port with no listener
// is refused at once, so this returns quickly in both cases.
bool CanConnect(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

void WaitUntilListening(std::uint16_t port, const std::string& what, const std::string& logFile) {
  // At most 10 seconds in steps of 20 ms, which is about 500 attempts before giving up and showing
  // the log.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!CanConnect(port)) {
    if (std::chrono::steady_clock::now() > until) {
      throw std::runtime_error(what + " did not come up on port " + std::to_string(port) + ":\n" + ReadFile(logFile));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<std::string> MissingProgram(const char* program, const char* package) {
  // Only checks that the fixed path is executable; nothing is looked up on PATH.
  if (::access(program, X_OK) == 0) return std::nullopt;
  return std::string(program) + " is not installed: install the Debian package " + package +
         " (scripts/setup.sh does)";
}

constexpr const char* kOpenssl = "/usr/bin/openssl";

}  // namespace

TempDir::TempDir() {
  // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the name of the directory it
  // created.
  std::string pattern = (fs::temp_directory_path() / "lantrel-peer-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

// Binding to port 0 makes the kernel choose a port. The socket is closed before returning, so
// another process can take the port before the caller binds it.
std::uint16_t FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const std::string& logFile) {
  // Returns true as soon as fork succeeds, even if exec then fails; the peers notice that only
  // when their port never opens.
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    // The program path also serves as argv[0], so args starts at argv[1].
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  pid_ = pid;
  return true;
}

void ChildProcess::Stop() {
  // pid_ is reset to -1 at the end, so a second call, including the one from the destructor, does
  // nothing.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  // waitpid with WNOHANG returns 0 while the child is still running. After 5 seconds SIGKILL is
  // sent and a blocking wait reaps the child.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

std::optional<std::string> NginxPeer::Missing() {
  // Reports nginx first, so when both programs are missing only nginx is named.
  if (auto missing = MissingProgram(kProgram, "nginx-light")) return missing;
  return MissingProgram(kOpenssl, "openssl");
}

NginxPeer::NginxPeer() {
  const std::string d = dir_.path();
  const std::string log = d + "/setup.log";

  // The test authority and a server certificate it signs, for the name and for 127.0.0.1.
  caFile_ = d + "/ca.crt";
  // A self-signed authority valid for 2 days. CA:TRUE and keyCertSign let clients that trust
  // caFile_ accept certificates it signs.
  MustRun({kOpenssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
           d + "/ca.key", "-out", caFile_, "-days", "2", "-subj", "/CN=Lantrel Test Authority", "-addext",
           "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
          log);
  MustRun({kOpenssl, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
           d + "/server.key", "-out", d + "/server.csr", "-subj", std::string("/CN=") + kServerName},
          log);
  WriteFile(d + "/server.ext", std::string("subjectAltName=DNS:") + kServerName +
                                   ",IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  MustRun({kOpenssl, "x509", "-req", "-in", d + "/server.csr", "-CA", caFile_, "-CAkey", d + "/ca.key",
           "-CAcreateserial", "-out", d + "/server.crt", "-days", "2", "-extfile", d + "/server.ext"},
          log);

  // The password file, hashed by openssl passwd.
  const std::string hashFile = d + "/hash.txt";
  // The hash is written to the log argument, so hashFile receives openssl's output. Trailing CR
  // and LF are stripped before the hash goes into htpasswd.
  MustRun({kOpenssl, "passwd", "-apr1", kPassword}, hashFile);
  std::string hash = ReadFile(hashFile);
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  WriteFile(d + "/htpasswd", std::string(kUser) + ":" + hash + "\n");

  fs::create_directories(d + "/www/auth");
  fs::create_directories(d + "/temp");
  WriteFile(d + "/www/hello.txt", "hello from nginx\n");
  WriteFile(d + "/www/auth/secret.txt", "the secret\n");
  {
    // Filled from LargeByte, so a test can recompute the expected byte at any offset of the 24 MiB
    // body.
    std::string large(kLargeSize, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = LargeByte(i);
    WriteFile(d + "/www/large.bin", large);
  }

  httpPort_ = FreeLoopbackPort();
  httpsPort_ = FreeLoopbackPort();
  while (httpsPort_ == httpPort_) httpsPort_ = FreeLoopbackPort();
  const std::string http = std::to_string(httpPort_), https = std::to_string(httpsPort_);
  // daemon off and master_process off keep nginx as one foreground process, so the pid in process_
  // is the server itself and SIGTERM stops it. Every pid, log and temp path points inside d.
  WriteFile(d + "/nginx.conf", "daemon off;\n"
                               "master_process off;\n"
                               "pid " + d + "/nginx.pid;\n"
                               "error_log " + d + "/error.log info;\n"
                               "events { worker_connections 64; }\n"
                               "http {\n"
                               "  access_log off;\n"
                               "  default_type application/octet-stream;\n"
                               "  client_body_temp_path " + d + "/temp/body;\n"
                               "  proxy_temp_path " + d + "/temp/proxy;\n"
                               "  fastcgi_temp_path " + d + "/temp/fastcgi;\n"
                               "  uwsgi_temp_path " + d + "/temp/uwsgi;\n"
                               "  scgi_temp_path " + d + "/temp/scgi;\n"
                               "  server {\n"
                               "    listen 127.0.0.1:" + http + ";\n"
                               "    listen 127.0.0.1:" + https + " ssl;\n"
                               "    server_name " + kServerName + ";\n"
                               "    ssl_certificate " + d + "/server.crt;\n"
                               "    ssl_certificate_key " + d + "/server.key;\n"
                               "    root " + d + "/www;\n"
                               "    location /auth/ {\n"
                               "      auth_basic \"lantrel\";\n"
                               "      auth_basic_user_file " + d + "/htpasswd;\n"
                               "    }\n"
                               "    location = /redirect { return 302 /hello.txt; }\n"
                               "    location = /to-http { return 302 http://127.0.0.1:" + http + "/hello.txt; }\n"
                               "  }\n"
                               "}\n");
  const std::string nginxLog = d + "/nginx.log";
  // -p sets the prefix to d and -e sends early error logging to d/error.log.
  if (!process_.Start(kProgram, {"-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log"}, nginxLog)) {
    throw std::runtime_error("cannot start nginx");
  }
  WaitUntilListening(httpPort_, "nginx", nginxLog);
  // The https wait reports error.log, where the configuration sends nginx's own errors.
  WaitUntilListening(httpsPort_, "nginx", d + "/error.log");
}

// Stops the server explicitly before the members are destroyed.
NginxPeer::~NginxPeer() { process_.Stop(); }

std::optional<std::string> TinyproxyPeer::Missing() { return MissingProgram(kProgram, "tinyproxy"); }

TinyproxyPeer::TinyproxyPeer() {
  const std::string d = dir_.path();
  port_ = FreeLoopbackPort();
  // Listen and Allow limit the proxy to loopback clients. DisableViaHeader means forwarded
  // requests carry no Via header. BasicAuth requires kUser and kPassword.
  WriteFile(d + "/tinyproxy.conf", "Port " + std::to_string(port_) +
                                       "\n"
                                       "Listen 127.0.0.1\n"
                                       "Timeout 30\n"
                                       "LogFile \"" + d + "/tinyproxy.log\"\n"
                                       "LogLevel Info\n"
                                       "PidFile \"" + d + "/tinyproxy.pid\"\n"
                                       "MaxClients 16\n"
                                       "Allow 127.0.0.1\n"
                                       "DisableViaHeader Yes\n"
                                       "BasicAuth " + kUser + " " + kPassword + "\n");
  const std::string log = d + "/run.log";
  // -d keeps tinyproxy in the foreground, so the ChildProcess pid is the proxy itself.
  if (!process_.Start(kProgram, {"-d", "-c", d + "/tinyproxy.conf"}, log)) {
    throw std::runtime_error("cannot start tinyproxy");
  }
  // Waits on the single proxy port, with the run log shown on failure.
  WaitUntilListening(port_, "tinyproxy", log);
}

TinyproxyPeer::~TinyproxyPeer() { process_.Stop(); }

}  // namespace lantrel::test
