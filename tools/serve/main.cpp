// tessera-serve: serves a folder as a local CDN and configuration server.
//
//   tessera-serve --root build/cdn --port 8080
//   tessera-serve --root cdn --fault /versionConfig.json:status=503,times=2
//                 --dns cdn.example.test=127.0.0.1 --control
//
// Prints "listening on http://HOST:PORT" once ready, then one line per
// request. With --control, other processes can change faults at run time
// (POST with a body, e.g. curl -d "" URL):
//   POST /_control/fault?path=/a.bin&fault=stall%3D100 (the fault URL-escaped)
//   POST /_control/clear[?path=P]
//   POST /_control/release   POST /_control/dns?host=H&answer=A   GET /_control/log

#include <CLI/CLI.hpp>

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/test_server.h"
#include "tools/cli/command_line_check.h"

// Turns the command line into a running test server and keeps it up until SIGINT or SIGTERM
// arrives. Options are checked first, then the stop signals are blocked, the server is created,
// and faults and DNS answers are handed to it before the ready line is printed. Request lines from
// the server and the ready line share standard output under one mutex. The main thread then only
// waits for a signal, stops the server and returns 0.
int main(int argc, char** argv) {
  CLI::App app{"Static file server for a local CDN and configuration server, with fault injection"};
  app.name("tessera-serve");
  std::string root;
  std::string host = "127.0.0.1";
  int port = 8080;
  bool control = false;
  std::string tlsCert;
  std::string tlsKey;
  std::vector<std::string> faults;
  std::vector<std::string> dns;
  app.add_option("--root", root, "Folder to serve")->required()->check(CLI::ExistingDirectory);
  app.add_option("--port", port,
                 "Port to listen on (0: any free port); a port another server holds is refused, never shared")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  app.add_option("--host", host, "Address to listen on")->capture_default_str();
  app.add_option("--fault", faults,
                 "PATH:SPEC, a fault for PATH ('*' for every path); SPEC items: delay=MS status=CODE html "
                 "stall=BYTES drop=BYTES corrupt[=OFFSET] chunk=BYTES chunkdelay=MS times=N");
  app.add_option("--dns", dns, "HOST=ANSWER, the HTTP DNS answer for /d?dn=HOST (addresses separated by ';')");
  auto* certOption = app.add_option("--tls-cert", tlsCert, "Serve https with this PEM certificate")
                         ->check(CLI::ExistingFile);
  app.add_option("--tls-key", tlsKey, "The PEM private key of --tls-cert")->check(CLI::ExistingFile)->needs(certOption);
  // Together with the `needs` above, this makes either TLS option alone a usage error. It comes
  // second because the key option must exist before it can be looked up.
  certOption->needs(app.get_option("--tls-key"));
  app.add_flag("--control", control, "Serve the /_control/ endpoint (faults and log for other processes)");
  double headTimeout = 10;
  // Fractions are allowed. The lower bound of 0.001 seconds is one millisecond, so the conversion
  // below cannot round to zero.
  app.add_option("--head-timeout", headTimeout,
                 "Seconds a connection may take to send its whole request head before it is closed (plain http)")
      ->check(CLI::Range(0.001, 86400.0))
      ->capture_default_str();
  app.footer(
      "Files carry an ETag and Last-Modified. A single byte range (Range: bytes=A-B) is answered 206; with\n"
      "If-Range only while it names the file's ETag or date, else the whole file (200), so a client resuming\n"
      "a download never joins two versions; a range that starts past the end is answered 416.\n"
      "Exit status: 0 stopped by SIGINT or SIGTERM; 1 cannot listen (the port in use, a bad address or TLS files);\n"
      "2 the command line was not understood (a bad --fault or --dns included).\n");
  // Runs before the parser so that a mistyped option gets this message instead of the parser's
  // own.
  if (auto unknown = tessera::cli::FindUnknownWord(app, argc, argv)) {
    std::cerr << "tessera-serve: error: " << *unknown << "\nRun with --help for more information.\n";
    return tessera::cli::EXIT_USAGE;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // `--help` also arrives as an exception: `exit` prints the help and returns 0. Every other
    // parse error is folded into the one usage status.
    return app.exit(e) == 0 ? 0 : tessera::cli::EXIT_USAGE;
  }

  // Block the stop signals before any thread starts, so only sigwait sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Threads started later inherit this mask. A signal that arrives during set-up stays pending
  // until `sigwait` takes it, so it still leads to an orderly stop.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  using tessera::testing::TestServer;
  // Declared before the server because the log callback refers to it: locals are destroyed in
  // reverse order, so the mutex outlives the server. `std::endl` flushes each line, which lets a
  // process reading through a pipe see it at once.
  std::mutex outMutex;
  TestServer::Options options{root, host, port, control, tlsCert, tlsKey, [&outMutex](std::string_view line) {
                                std::lock_guard lock(outMutex);
                                std::cout << line << std::endl;
                              }};
  // Rounds to whole milliseconds: 0.5 seconds becomes 500.
  options.headTimeout = std::chrono::milliseconds(std::llround(headTimeout * 1000));
  // Optional so that construction can sit inside the `try` while the server lives on until the end
  // of `main`.
  std::optional<TestServer> server;
  try {
    server.emplace(options);
  } catch (const std::exception& e) {
    std::cerr << "tessera-serve: " << e.what() << "\n";
    return 1;
  }
  for (const std::string& item : faults) {
    // Splits at the first colon: `/a.bin:status=503,times=2` gives the path `/a.bin` and the spec
    // `status=503,times=2`. Without a colon nothing is parsed and `error` stays empty, which
    // selects the "expected PATH:SPEC" text.
    size_t colon = item.find(':');
    std::string error;
    auto fault = colon == std::string::npos ? std::nullopt
                                            : tessera::testing::ParseFault(std::string_view(item).substr(colon + 1), &error);
    if (!fault) {
      std::cerr << "tessera-serve: bad --fault '" << item << "': " << (error.empty() ? "expected PATH:SPEC" : error)
                << "\n";
      return 2;
    }
    server->SetFault(item.substr(0, colon), *fault);
  }
  for (const std::string& item : dns) {
    size_t eq = item.find('=');
    // An empty host is refused, but an empty answer is accepted: `h=` sets the answer for `h` to
    // an empty string.
    if (eq == std::string::npos || eq == 0) {
      std::cerr << "tessera-serve: bad --dns '" << item << "': expected HOST=ANSWER\n";
      return 2;
    }
    server->SetDnsAnswer(item.substr(0, eq), item.substr(eq + 1));
  }
  // This only warns, and serving goes on. The host is compared as text with these three local
  // spellings.
  if (control && host != "127.0.0.1" && host != "localhost" && host != "::1") {
    std::cerr << "tessera-serve: warning: the control endpoint is reachable from other machines on " << host << "\n";
  }
  {
    // The server may already be logging requests from its own threads, hence the lock. The line
    // comes after faults and DNS answers are set, so a client that waits for it meets them. With
    // `--port 0` it is also where the chosen port can be read.
    std::lock_guard lock(outMutex);
    std::cout << "listening on " << server->BaseUrl() << std::endl;
  }

  int received = 0;
  // Blocks until one of the two signals arrives. Which one it was makes no difference to the exit
  // status.
  sigwait(&stopSignals, &received);
  server->Stop();
  return 0;
}
