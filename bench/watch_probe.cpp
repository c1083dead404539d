// What a watch takes, seen from outside as an artist's editor sees it: the time from
// a save's close to the output's name, and from a burst's first copy to its last
// output, each told by an inotify watch of the probe's own on "out" (no polling).
//
//   watch_probe latency FOLDER A.png B.png COUNT
//       saves FOLDER/s.png COUNT times, one at a time, in turn with the bytes of A and
//       of B (so that each save is a change), and prints each wait in milliseconds
//   watch_probe burst FROM FOLDER
//       copies every file of FROM into FOLDER, then prints the seconds from the first
//       copy until every one has its output in FOLDER/out

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool writeAll(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return ::close(fd) == 0 && whole;
}

// The names that appear in `fd`'s watched folder (made or moved in) within `patience`.
std::vector<std::string> namesNamed(int fd, int patienceMs) {
  std::vector<std::string> names;
  pollfd waited{fd, POLLIN, 0};
  if (::poll(&waited, 1, patienceMs) <= 0) return names;
  alignas(inotify_event) char buffer[64 * 1024];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  for (ssize_t at = 0; at < got;) {
    inotify_event event{};
    std::memcpy(&event, buffer + at, sizeof event);
    if (event.len > 0) names.emplace_back(buffer + at + sizeof event);
    at += static_cast<ssize_t>(sizeof event + event.len);
  }
  return names;
}

int watchOut(const std::string& folder) {
  const std::string out = folder + "/out";
  ::mkdir(out.c_str(), 0755);
  const int fd = ::inotify_init1(IN_CLOEXEC);
  if (fd < 0 || ::inotify_add_watch(fd, out.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
    std::perror("inotify");
    std::exit(2);
  }
  return fd;
}

int latency(const std::string& folder, const std::string& a, const std::string& b, int count) {
  const std::string bytes[2] = {readAll(a), readAll(b)};
  const int fd = watchOut(folder);
  for (int i = 0; i < count; ++i) {
    if (!writeAll(folder + "/s.png", bytes[i % 2])) return 2;
    const Clock::time_point closed = Clock::now();
    bool named = false;
    while (!named) {
      const std::vector<std::string> names = namesNamed(fd, 10000);
      if (names.empty()) {
        std::fprintf(stderr, "save %d: no output within 10 s\n", i);
        return 1;
      }
      for (const std::string& name : names) named = named || name == "s.bmp";
    }
    std::printf("%.3f\n", std::chrono::duration<double, std::milli>(Clock::now() - closed).count());
    std::fflush(stdout);
    // Apart, as saves by hand are.
    ::usleep(100000);
  }
  return 0;
}

int burst(const std::string& from, const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(from.c_str());
  while (const dirent* entry = listing != nullptr ? ::readdir(listing) : nullptr) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  if (listing != nullptr) ::closedir(listing);
  const int fd = watchOut(folder);
  const Clock::time_point start = Clock::now();
  for (const std::string& name : names) {
    if (!writeAll(folder + "/" + name, readAll(from + "/" + name))) return 2;
  }
  std::set<std::string> named;
  while (named.size() < names.size()) {
    const std::vector<std::string> got = namesNamed(fd, 60000);
    if (got.empty()) {
      std::fprintf(stderr, "%zu of %zu outputs within a minute\n", named.size(), names.size());
      return 1;
    }
    for (const std::string& name : got) {
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0) named.insert(name);
    }
  }
  std::printf("%.4f\n", std::chrono::duration<double>(Clock::now() - start).count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 5 && args[0] == "latency")
    return latency(args[1], args[2], args[3], std::atoi(args[4].c_str()));
  if (args.size() == 3 && args[0] == "burst") return burst(args[1], args[2]);
  std::fprintf(stderr, "usage: watch_probe latency FOLDER A.png B.png COUNT | burst FROM FOLDER\n");
  return 2;
}
