#include "tests/support/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {

ExitStatus Decode(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) {
    status.exited = true;
    status.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    status.signalled = true;
    status.signal = WTERMSIG(raw);
    status.coreDumped = WCOREDUMP(raw);
  }
  return status;
}

std::string TempPath(const char* what) {
  char name[] = "/tmp/glow-test-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  close(fd);
  return std::string(name) + "." + what;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const std::string& outPath,
            const std::string& errPath) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  for (const std::string& entry : env) {
    const std::string key = entry.substr(0, entry.find('=') + 1);
    std::erase_if(environment, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
    if (entry.back() != '=') environment.push_back(entry);  // "NAME=" removes NAME
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + program);
  return pid;
}

bool Reap(pid_t pid, ExitStatus& status, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) {
      status = Decode(raw);
      return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

std::string DescribeStatus(const ExitStatus& status) {
  std::string text;
  if (status.exited) text = "exited with status " + std::to_string(status.code);
  if (status.signalled) {
    text = "killed by signal " + std::to_string(status.signal);
    if (status.coreDumped) text += " (core dumped)";
  }
  if (status.timedOut) text = "still running at the deadline, " + text;
  return text;
}

RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& env, std::chrono::milliseconds deadline) {
  const std::string outPath = TempPath("out");
  const std::string errPath = TempPath("err");
  const pid_t pid = Spawn(program, args, env, outPath, errPath);
  RunResult result;
  if (!Reap(pid, result.status, deadline)) {
    kill(pid, SIGKILL);
    Reap(pid, result.status, std::chrono::seconds(10));
    result.status.timedOut = true;
  }
  result.out = Slurp(outPath);
  result.err = Slurp(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return result;
}

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& env)
    : errPath_(TempPath("err")) {
  pid_ = Spawn(program, args, env, "/dev/null", errPath_);
}

Child::~Child() {
  if (!reaped_) {
    kill(pid_, SIGKILL);
    Reap(pid_, status_, std::chrono::seconds(10));
  }
  std::remove(errPath_.c_str());
}

bool Child::Running() {
  if (reaped_) return false;
  int raw = 0;
  if (waitpid(pid_, &raw, WNOHANG) == pid_) {
    reaped_ = true;
    status_ = Decode(raw);
    return false;
  }
  return true;
}

ExitStatus Child::Wait(std::chrono::milliseconds deadline) {
  if (reaped_) return status_;
  if (!Reap(pid_, status_, deadline)) {
    kill(pid_, SIGKILL);
    Reap(pid_, status_, std::chrono::seconds(10));
    status_.timedOut = true;
  }
  reaped_ = true;
  return status_;
}

void Child::Signal(int signal) {
  if (!reaped_) kill(pid_, signal);
}

std::string Child::Err() const { return Slurp(errPath_); }

std::string Child::Describe() {
  const std::string state = Running() ? "still running" : DescribeStatus(status_);
  const std::string err = Err();
  return "the program (pid " + std::to_string(pid_) + "): " + state +
         "; stderr: " + (err.empty() ? "(empty)" : "\n" + err);
}

}  // namespace testing_support
