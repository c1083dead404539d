// Times the tool against the decode-only floor, side by side.
//
//   maskpair_bench_run TOOL DECODER ROUNDS FOLDER...
//
// For each folder: one run of each to warm the caches (the tool's run leaves its
// outputs in FOLDER/out, so every timed run replaces existing files), then ROUNDS
// rounds, each running both programs once, the order swapped every round so that
// neither always runs on the other's leftovers. "ratio" is the tool's median over
// the decoder's; "paired" the median of the ratios within a round, which a machine
// whose load changes during the run disturbs less. The tool gets the folder's path and
// a line feed on standard input and standard output goes to /dev/null, as a script
// would run it. With OUTPUTS_ON_DISK=1 every tool run starts after a sync, as a
// run a while after the last one does. Prints, per folder, the median wall time of each, their ratio, and
// the tool's peak resident memory next to the memory floor: 6WH (the mask-pair bitmap,
// which the decoded rows go straight into, while the file is read a window at a time),
// for the largest picture, and the limit the tool keeps to, floor + 8 MiB.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/png_entries.h"

namespace {

struct Sample {
  double seconds = 0;
  long peakKiB = 0;
  int status = 0;
};

double now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs argv with `input` on standard input (empty: /dev/null), standard output to
// /dev/null and standard error to `errorFile` (empty: /dev/null).
Sample run(const std::vector<std::string>& args, const std::string& input, const std::string& errorFile) {
  int pipeFds[2] = {-1, -1};
  if (!input.empty() && ::pipe(pipeFds) != 0) std::exit(1);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const double start = now();
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (input.empty()) {
      ::dup2(null, STDIN_FILENO);
    } else {
      ::dup2(pipeFds[0], STDIN_FILENO);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
    }
    ::dup2(null, STDOUT_FILENO);
    const int err = errorFile.empty() ? null : ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (!input.empty()) {
    ::close(pipeFds[0]);
    // A path and a line feed fit the pipe's buffer, so this never blocks.
    if (::write(pipeFds[1], input.data(), input.size()) < 0) std::perror("write");
    ::close(pipeFds[1]);
  }
  Sample sample;
  rusage usage{};
  ::wait4(child, &sample.status, 0, &usage);
  sample.seconds = now() - start;
  sample.peakKiB = usage.ru_maxrss;
  return sample;
}

std::uint32_t bigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

struct FolderFacts {
  int pictures = 0;
  std::uint64_t fileBytes = 0;
  std::uint64_t pixels = 0;
  std::uint64_t peakFloorBytes = 0;  // 6 W H, largest over the pictures
};

FolderFacts inspect(const std::string& folder) {
  FolderFacts facts;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return facts;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!maskpair::hasPngExtension(name)) continue;
    const std::string path = folder + "/" + name;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    unsigned char head[24] = {};
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) continue;
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (got != sizeof head) continue;
    const std::uint64_t pixels = std::uint64_t{bigEndian32(head + 16)} * bigEndian32(head + 20);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    ++facts.pictures;
    facts.fileBytes += size;
    facts.pixels += pixels;
    facts.peakFloorBytes = std::max(facts.peakFloorBytes, 6 * pixels);
  }
  ::closedir(dir);
  return facts;
}

int countOutputs(const std::string& folder) {
  int count = 0;
  if (DIR* dir = ::opendir((folder + "/out").c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0) ++count;
    }
    ::closedir(dir);
  }
  return count;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double mib(double bytes) {
  return bytes / (1024.0 * 1024.0);
}

std::string fileBaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s TOOL DECODER ROUNDS FOLDER...\n", argv[0]);
    return 2;
  }
  const std::string tool = argv[1];
  const std::string decoder = argv[2];
  const int rounds = std::max(1, std::atoi(argv[3]));
  // Outputs of a run minutes ago are on the disk, and replacing them frees their
  // blocks; outputs of a run a second ago may still be in memory only.
  const char* onDisk = std::getenv("OUTPUTS_ON_DISK");
  const bool outputsOnDisk = onDisk != nullptr && std::strcmp(onDisk, "1") == 0;
  // JOBS=n: the tool converts that many pictures side by side (-j n); else its default.
  std::vector<std::string> toolCommand = {tool};
  if (const char* jobs = std::getenv("JOBS"); jobs != nullptr && *jobs != '\0') {
    toolCommand.insert(toolCommand.end(), {"-j", jobs});
  }
  // The console folder prompt, never a desktop dialog.
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");

  std::printf("%-10s %6s %9s %9s %10s %6s %6s %9s %8s %10s %10s\n", "corpus", "files", "MiB in", "tool ms",
              "decode ms", "ratio", "paired", "tool MiB", "dec MiB", "floor MiB", "limit MiB");
  bool allConverted = true;
  for (int f = 4; f < argc; ++f) {
    const std::string folder = argv[f];
    const FolderFacts facts = inspect(folder);
    const std::string input = folder + "\n";
    const std::string errors = folder + "/../tool-stderr.txt";

    // Warm-up; also proves that the tool converts every picture.
    const Sample first = run(toolCommand, input, errors);
    run({decoder, folder}, "", "");
    const int outputs = countOutputs(folder);
    struct stat errorStatus {};
    const bool quiet = ::stat(errors.c_str(), &errorStatus) == 0 && errorStatus.st_size == 0;
    if (first.status != 0 || outputs != facts.pictures || !quiet) {
      std::fprintf(stderr, "%s: the tool made %d of %d outputs (see %s)\n", folder.c_str(), outputs,
                   facts.pictures, errors.c_str());
      allConverted = false;
    }

    std::vector<double> toolTimes, decodeTimes, pairRatios;
    long toolPeak = 0, decodePeak = 0;
    for (int r = 0; r < rounds; ++r) {
      for (int turn = 0; turn < 2; ++turn) {
        const bool toolTurn = (turn == 0) == (r % 2 == 0);
        if (toolTurn) {
          if (outputsOnDisk) ::sync();  // not timed
          const Sample s = run(toolCommand, input, "");
          toolTimes.push_back(s.seconds);
          toolPeak = std::max(toolPeak, s.peakKiB);
        } else {
          const Sample s = run({decoder, folder}, "", "");
          decodeTimes.push_back(s.seconds);
          decodePeak = std::max(decodePeak, s.peakKiB);
        }
      }
      pairRatios.push_back(toolTimes.back() / decodeTimes.back());
    }
    const double toolMs = median(toolTimes) * 1000;
    const double decodeMs = median(decodeTimes) * 1000;
    const double floorMiB = mib(static_cast<double>(facts.peakFloorBytes));
    std::printf("%-10s %6d %9.1f %9.1f %10.1f %6.3f %6.3f %9.1f %8.1f %10.1f %10.1f\n",
                fileBaseName(folder).c_str(), facts.pictures, mib(static_cast<double>(facts.fileBytes)),
                toolMs, decodeMs, toolMs / decodeMs, median(pairRatios),
                static_cast<double>(toolPeak) / 1024.0, static_cast<double>(decodePeak) / 1024.0, floorMiB,
                floorMiB + 8);
    std::fflush(stdout);
  }
  return allConverted ? 0 : 1;
}
