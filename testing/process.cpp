/*
 * Spawns a child with its standard streams on pipes and drains its output on two threads into
 * strings behind one mutex. A reader wakes the waiting calls after each chunk, so they test the
 * text gathered so far instead of sleeping blindly. The exit status is collected once, by wait or
 * by the destructor, and code_ then marks pid_ as spent. Neither of those two fields is under the
 * mutex, so wait and signal belong on one thread.
 */
#include "testing/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vt::testing {

// The mutex guards out and err. Each reader thread holds its own shared_ptr to this, apart from
// the one in Process.
struct Process::Shared {
  std::mutex m;
  std::condition_variable cv;
  std::string out, err;
  std::thread outReader, errReader;
};

namespace {

void readInto(int fd, std::shared_ptr<Process::Shared> s, bool isOut);

}  // namespace

Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env)
    : shared_(std::make_shared<Shared>()) {
  int outPipe[2], errPipe[2], inPipe[2];
  // O_CLOEXEC keeps these ends out of any child started meanwhile, which would otherwise hold a
  // write end open and keep the readers from end of file. The dup2 copies below lose the flag, so
  // this child keeps those.
  if (::pipe2(outPipe, O_CLOEXEC) || ::pipe2(errPipe, O_CLOEXEC) || ::pipe2(inPipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");

  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  // Applied over the inherited variables, so an entry here wins over one of the same name.
  for (const auto& [k, v] : env) {
    if (v.empty()) vars.erase(k);
    else vars[k] = v;
  }
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  // These pointers lead into envStrings, which must not change until the spawn is done.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
  int rc = posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), envp.data());
  // The write ends closed below are the parent's copies; left open, they would keep the readers
  // from ever seeing end of file.
  posix_spawn_file_actions_destroy(&fa);
  ::close(inPipe[0]);
  ::close(inPipe[1]);  // the child's standard input ends at once
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (rc != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    throw std::runtime_error("spawn failed: " + program);
  }
  // Started after the spawn has succeeded: a throwing constructor runs no destructor to join them.
  shared_->outReader = std::thread(readInto, outPipe[0], shared_, true);
  shared_->errReader = std::thread(readInto, errPipe[0], shared_, false);
}

namespace {

void readInto(int fd, std::shared_ptr<Process::Shared> s, bool isOut) {
  char buf[4096];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Zero means that the last holder of the write end is gone.
    if (n <= 0) break;
    std::lock_guard l(s->m);
    (isOut ? s->out : s->err).append(buf, static_cast<size_t>(n));
    s->cv.notify_all();
  }
  ::close(fd);
}

}  // namespace

Process::~Process() {
  // Once code_ is set the pid has been reaped and may belong to another process, so it is not
  // signalled again.
  if (!code_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int st;
    ::waitpid(pid_, &st, 0);
  }
  // Output pipes close when the child (and anything it left) is gone.
  if (shared_->outReader.joinable()) shared_->outReader.join();
  if (shared_->errReader.joinable()) shared_->errReader.join();
}

std::optional<int> Process::wait(std::chrono::milliseconds limit) {
  if (code_) return code_;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // An exit with 3 gives 3; an end by SIGKILL (9) gives 137.
      code_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      // Joining first makes out() and err() complete by the time a code is returned.
      if (shared_->outReader.joinable()) shared_->outReader.join();
      if (shared_->errReader.joinable()) shared_->errReader.join();
      return code_;
    }
    // Tested after waitpid, so a limit of zero still looks once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Process::signal(int sig) {
  if (!code_ && pid_ > 0) ::kill(pid_, sig);
}

bool Process::waitForOutput(const std::string& text, std::chrono::milliseconds limit) {
  std::unique_lock l(shared_->m);
  return shared_->cv.wait_for(l, limit, [&] { return shared_->out.find(text) != std::string::npos; });
}

// seen runs with the mutex held and must not call out() or err(), which would lock it again.
bool Process::waitUntilOutput(const std::function<bool(const std::string&)>& seen, std::chrono::milliseconds limit) {
  std::unique_lock l(shared_->m);
  return shared_->cv.wait_for(l, limit, [&] { return seen(shared_->out); });
}

std::string Process::out() {
  std::lock_guard l(shared_->m);
  return shared_->out;
}

std::string Process::err() {
  std::lock_guard l(shared_->m);
  return shared_->err;
}

namespace {

const char* const kHandOverLine = "QUORVANTE is already running.";

// The port of the banner's line in out, once the line is whole.
std::optional<int> bannerPort(const std::string& out) {
  static const std::string kLine = "  >> Open in your browser:  http://127.0.0.1:";
  size_t at = out.find(kLine);
  if (at == std::string::npos) return std::nullopt;
  // At most six digits are taken, so stoi cannot overflow. "8080/\n" gives 8080, while "80" at the
  // end of the text gives nothing yet, as more digits may follow.
  size_t from = at + kLine.size(), to = from;
  while (to < out.size() && to - from < 6 && out[to] >= '0' && out[to] <= '9') ++to;
  if (to == from || out.compare(to, 2, "/\n") != 0) return std::nullopt;
  return std::stoi(out.substr(from, to - from));
}

}  // namespace

std::optional<int> waitForPort(Process& p, std::chrono::milliseconds limit) {
  std::optional<int> port;
  // The last run of the predicate leaves its finding in port, which stays empty on a hand-over or
  // a timeout.
  p.waitUntilOutput(
      [&](const std::string& out) {
        port = bannerPort(out);
        return port.has_value() || handedOver(out);
      },
      limit);
  return port;
}

bool handedOver(const std::string& out) { return out.find(kHandOverLine) != std::string::npos; }

}  // namespace vt::testing
