// scripts/serve-site, the server scripts/web runs: it answers files of its folder and refuses
// everything else with a status and one log line (never a traceback), says the port it is really
// on, and drops clients that never finish their request so that they cannot hold its threads.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Child;
using testsupport::ChildCommand;

ChildCommand Serve(const fs::path& dir, const std::string& port,
                   std::vector<std::string> environment = {}) {
  return {"/usr/bin/python3",
          {(fs::path(QUORVINT_SOURCE_DIR) / "scripts" / "serve-site").string(), dir.string(),
           "--port", port},
          std::move(environment)};
}

// A server on a free port, with its port read from the line it prints once it listens.
struct Server {
  testsupport::TempDir site;
  std::unique_ptr<Child> child;
  int port = 0;
  std::string said;
  explicit Server(std::vector<std::string> environment = {}) {
    testsupport::WriteBytes(site / "index.html", {'h', 'i', '\n'});
    child = std::make_unique<Child>(Serve(site.path(), "0", std::move(environment)));
    child->Read([&](int stream, const std::string& piece) {
      if (stream == 0) said += piece;
      return said.find('\n') != std::string::npos;
    });
    const size_t at = said.find("127.0.0.1:");
    if (at != std::string::npos) port = std::stoi(said.substr(at + 10));
  }
  // Stops it with a stop request (not SIGINT: a server started as a background job ignores
  // Ctrl-C, as it should) and gives what it logged.
  std::string Stop() {
    kill(child->pid(), SIGTERM);
    return child->Finish().err;
  }
};

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// Everything the server sends until it closes the connection (bounded by a minute).
std::string ReadToEnd(int fd) {
  std::string got;
  char buffer[4096];
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) return got + "(no end)";
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return got;
    got.append(buffer, size_t(n));
  }
}

std::string Ask(int port, const std::string& request) {
  const int fd = Connect(port);
  // The reply may come before all of a huge request is taken: what is not taken is dropped.
  (void)!send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply = ReadToEnd(fd);
  close(fd);
  return reply.substr(0, reply.find("\r\n"));
}

TEST(ServeSite, AnswersFilesAndRefusesTheRest) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3";
  Server server;
  ASSERT_GT(server.port, 0) << server.said;
  EXPECT_NE(server.said.find("http://127.0.0.1:" + std::to_string(server.port) + "/"),
            std::string::npos);
  const struct {
    std::string request;
    const char* status;
  } cases[] = {
      {"GET /index.html HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK"},
      {"HEAD / HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK"},
      {"GET /../../../../etc/passwd HTTP/1.0\r\n\r\n", "HTTP/1.0 404 File not found"},
      {"GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.0\r\n\r\n", "HTTP/1.0 404 File not found"},
      {"GET /index.html%00.png HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad character in the path"},
      {"GET /%0a HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad character in the path"},
      {"GET /%ff HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad character in the path"},
      {"DELETE /index.html HTTP/1.0\r\n\r\n", "HTTP/1.0 501 Unsupported method ('DELETE')"},
      {"GET /" + std::string(70000, 'a') + " HTTP/1.0\r\n\r\n",
       "HTTP/1.0 414 Request-URI Too Long"},
      {"GET / HTTP/1.0\r\nX: " + std::string(70000, 'a') + "\r\n\r\n",
       "HTTP/1.0 431 Line too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 40));
    EXPECT_EQ(Ask(server.port, c.request), c.status);
  }
  const std::string log = server.Stop();
  EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
  EXPECT_NE(log.find("\"GET /index.html%00.png HTTP/1.0\" 400"), std::string::npos) << log;
}

// Clients that send half a request are dropped after the request time (1 s here), and while they
// are held every connection past the 32nd is closed unanswered: the server then answers again.
TEST(ServeSite, DropsHalfSentRequests) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3";
  Server server({"QUORVINT_SERVE_REQUEST_SECONDS=1"});
  ASSERT_GT(server.port, 0) << server.said;
  std::vector<int> held;
  for (int i = 0; i < 40; ++i) {
    held.push_back(Connect(server.port));
    ASSERT_EQ(send(held.back(), "GET / HT", 8, MSG_NOSIGNAL), 8);
  }
  int answered = 0;
  for (int fd : held) {
    const std::string reply = ReadToEnd(fd);
    EXPECT_EQ(reply.find("(no end)"), std::string::npos);
    if (!reply.empty()) ++answered;
    close(fd);
  }
  // Each one is closed, with at most a 400 for the request cut short; none waits forever.
  EXPECT_LE(answered, 32);
  EXPECT_EQ(Ask(server.port, "GET / HTTP/1.0\r\n\r\n"), "HTTP/1.0 200 OK");
  const std::string log = server.Stop();
  EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
}

TEST(ServeSite, RefusesPortsItCannotHave) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3";
  Server taken;
  ASSERT_GT(taken.port, 0) << taken.said;
  const struct {
    std::string port;
    int exit_code;
    const char* says;
  } cases[] = {
      {"99999", 2, "takes a number from 1 to 65535"},
      {"-1", 2, "--port"},
      {"http", 2, "takes a number from 1 to 65535"},
      {std::to_string(taken.port), 1, "in use by another program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    const testsupport::ChildResult run = testsupport::RunChild(Serve(taken.site.path(), c.port));
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Traceback"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("serving"), std::string::npos) << run.out;
  }
  taken.Stop();
}

}  // namespace
