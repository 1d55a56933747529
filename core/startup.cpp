#include "core/startup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <shared_mutex>
#include <thread>

#include "core/config.h"
#include "core/desktop.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/log.h"
#include "core/options.h"
#include "core/routes.h"
#include "core/version.h"
#include "platform/platform.h"

namespace vt {
namespace {

using namespace std::chrono_literals;
constexpr auto kStopLimit = 3s;

[[noreturn]] void endProcess(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Background tasks may still run; nothing of theirs must outlive this point.
  std::_Exit(code);
}

// The stop's signals, taken by one thread that waits for them rather than
// by a handler: a handler runs on whichever thread the signal lands on, and
// under a runtime that defers handlers to its own safe points (the thread
// sanitizer's) one landing on a thread that then ends was never run, and the
// program never stopped. Blocked in every thread from the first line of the
// start, since threads take their mask from the one that makes them.
sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Only the first interrupt or termination is acted on; later ones stay
// pending, blocked, and change nothing.
void startSignalWaiter(HttpServer& http) {
  std::thread([&http] {
    sigset_t set = stopSignals();
    int sig = 0;
    while (::sigwait(&set, &sig) != 0) {
    }
    http.stop(kStopLimit);
  }).detach();
}

[[noreturn]] void handOver(int port) {
  printOut("QUORVANTE is already running. Opening the browser...\n");
  openBrowser("http://127.0.0.1:" + std::to_string(port) + "/");
  std::this_thread::sleep_for(1500ms);
  endProcess(0);
}

// How long a second start waits, beyond its first probe, for the ping of the
// server that holds the data folder (busy with a restore, or still starting).
constexpr auto kHandOverWait = 6s;

std::string lockPath(const std::string& dataDir) { return dataDir + "/" + kLockFile; }

// The port the folder's holder noted in the lock file: its digits and a line
// break, written at once; a read that lacks the break caught the write
// halfway. Nullopt while the holder has bound none (it is still starting).
std::optional<int> notedPort(const std::string& dataDir) {
  auto text = readFile(lockPath(dataDir));
  if (!text || text->size() < 2 || text->size() > 6 || text->back() != '\n') return std::nullopt;
  int port = 0;
  for (size_t i = 0; i + 1 < text->size(); ++i) {
    char ch = (*text)[i];
    if (ch < '0' || ch > '9') return std::nullopt;
    port = port * 10 + (ch - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

// Takes the data folder's lock for the process's life, or leaves: hands over
// to the server that holds it once its ping answers, and exits 1 when none
// does within the wait. Only the port the holder noted is asked, whatever
// this start's options or config.json say: the holder may have bound another,
// and a server of ours on those belongs to another folder. Until the lock is
// had nothing in the folder is written, swept or opened but the lock file
// itself.
void holdDataDir(const std::string& dataDir) {
  auto tryLock = [&] {
    try {
      return platform::lockForLife(lockPath(dataDir));
    } catch (const std::exception& e) {
      fatal(std::string("cannot lock the data folder: ") + e.what());
    }
  };
  if (tryLock()) return;
  auto until = std::chrono::steady_clock::now() + kHandOverWait;
  while (true) {
    // Read again once answered: a note read in the instant between a new
    // holder's lock and its emptying of the file is the last holder's.
    if (auto port = notedPort(dataDir); port && isOurServer(*port) && notedPort(dataDir) == port) handOver(*port);
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(200ms);
    if (tryLock()) return;  // it ended meanwhile
  }
  fatal("another QUORVANTE holds the data folder " + dataDir +
        " and does not answer; close it (or end it in the task manager) and start again");
}

}  // namespace

void installShutdownHook(App& app, HttpServer& http) {
  app.shutdown = [&http] {
    std::thread([&http] {
      std::this_thread::sleep_for(400ms);
      http.stop(kStopLimit);
    }).detach();
  };
}

std::string bannerText(const std::string& local, const std::string& dataDir, const std::vector<std::string>& lan) {
  std::string b;
  b += "  QUORVANTE | www.quorvante.com\n";
  b += "\n\n";
  b += std::string("  Zaro Vid Izazure v") + kVersion + "\n";
  b += "\n";
  b += "  >> Open in your browser:  " + local + "\n";
  for (const auto& u : lan) b += "  >> On your network:       " + u + "\n";
  b += "  >> Data folder:           " + dataDir + "\n";
  b += "\n";
  b += "  Keep this window open (you can minimize it). Close it to stop the program.\n";
  b += "\n";
  return b;
}

void fatal(const std::string& message) {
  // Before any orderly stop can be had, an interrupt or a termination ends
  // the program at its prompt, as it would without the block.
  sigset_t set = stopSignals();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  logLine("FATAL: " + message);
  printOut("\n  ERROR: " + message + "\n  Press Enter to exit...\n");
  std::string line;
  std::getline(std::cin, line);
  endProcess(1);
}

void runMain(int argc, char** argv, const Wiring& wire) {
  // The command line.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string program = argc > 0 ? argv[0] : "vyratolme";
  ParseResult parsed = parseOptions(args);
  if (parsed.outcome == ParseResult::Outcome::Help) {
    std::fputs(usage(program).c_str(), stderr);
    endProcess(0);
  }
  if (parsed.outcome == ParseResult::Outcome::Error) {
    std::fputs((parsed.error + "\n" + usage(program)).c_str(), stderr);
    endProcess(2);
  }
  const Options& opt = parsed.options;

  // Before the first thread: see stopSignals. One sent while the program
  // starts waits for the start and then stops it in order.
  sigset_t stops = stopSignals();
  ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);

  // A write past the file-size limit then fails as a full disk does, and the
  // backup or statement that made it reports the error, instead of the signal
  // ending the server.
  ::signal(SIGXFSZ, SIG_IGN);

  // Console.
  platform::setConsoleTitle(kConsoleTitle);

  // Data folder; a failure here shows when newApp needs the folder.
  std::string dataDir = resolveDataDir(opt.data);
  makeDirs(dataDir, 0700);

  // One server per data folder, before anything there is touched.
  holdDataDir(dataDir);

  // Process log.
  initLog(dataDir);

  // Configuration and the effective values.
  Config cfg = loadConfig(dataDir);
  long long port = opt.port >= 1 ? opt.port : cfg.port;
  bool lan = opt.lan || cfg.lan;
  bool wantWindow = cfg.open_browser && !opt.no_browser;

  // No hand-over from here on: the folder's lock is ours, so a server of ours
  // that answers on one of the ports serves another folder, and this folder
  // gets a server of its own on the next free port.

  // The App.
  std::unique_ptr<App> app;
  try {
    // An out-of-range port still reaches the binding, where it fails.
    app = newApp(dataDir, static_cast<int>(port > 65535 ? 0 : port), lan, wantWindow, wire);
  } catch (const std::exception& e) {
    fatal(std::string("cannot open database: ") + e.what());
  }
  app->webDir = opt.web;
  app->cfg.account_token = cfg.account_token;

  // The required-update policy, then the update loop, which ends with stop.
  app->hooks.loadUpdatePolicy(*app);
  std::thread([a = app.get()] { a->hooks.updateLoop(*a); }).detach();

  // The port.
  auto* http = new HttpServer();  // lives until the process ends
  try {
    app->port = http->bindFirstFree(lan ? "0.0.0.0" : "127.0.0.1", port);
  } catch (const std::exception& e) {
    fatal(std::string("no free port found: ") + e.what());
  }
  // What a second start on this folder asks, wherever the binding landed.
  if (!platform::noteInLock(lockPath(dataDir), std::to_string(app->port) + "\n"))
    logLine("cannot note the port in " + lockPath(dataDir) + ": a second start will not find this server");

  // What a crash left unfinished, before anything can answer.
  app->hooks.sweepOnStart(*app);

  // Routes and the shutdown hook.
  mountRoutes(*app, http->raw());
  installShutdownHook(*app, *http);

  // Signals, before the banner: a stop asked for as soon as the banner shows
  // is an orderly one.
  startSignalWaiter(*http);

  // Banner.
  std::string local = "http://127.0.0.1:" + std::to_string(app->port) + "/";
  printOut(bannerText(local, dataDir, app->lanURLs()));

  // The day's automatic backup, beside the serving rather than before it: its
  // copy and its syncs were the longest step before the first answer. It holds
  // the read side of mu from here on, as a request does, so that the workspace
  // cannot be switched or restored under it and close waits for it: a stop
  // right after the start still leaves the copy whole, and its failure logged.
  // Its task is started once the serving is, a thread's start being slow on a
  // busy machine; should a start fail before then, the read side is let go.
  std::shared_lock backupHold(app->mu);

  // Serve.
  auto* servingEnded = new Event();
  std::thread([http, servingEnded] {
    if (!http->serve()) logLine("server error: listening failed");
    servingEnded->fire();
  }).detach();

  // The task owns the hold and lets it go as it ends; a thread that cannot be
  // started lets it go with the task.
  std::thread([a = app.get(), hold = std::move(backupHold)] {
    try {
      a->hooks.autoBackupOnStart(*a);
    } catch (const std::exception& e) {
      logLine(std::string("auto backup failed: ") + e.what());
    }
  }).detach();

  // The window.
  if (wantWindow) openBrowser(local);

  // The end.
  servingEnded->wait();
  app->close();
  printOut("QUORVANTE stopped. Bye!\n");
  endProcess(0);
}

}  // namespace vt
