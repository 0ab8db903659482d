// Runs the built program on real file systems made and mounted for each
// test: loop images of ext4, xfs and btrfs, exFAT and NTFS through their
// FUSE drivers, bindfs that refuses mode changes, and tmpfs. A run killed
// mid-way or stopped by a full file system must leave the old "output.txt"
// byte for byte; a run held at each step of the replace, its file system
// image copied as a power cut would leave it, must leave "output.txt" whole
// on the copy, the old result or the new. Everything needs root; what the
// machine lacks (a tool, loop devices, FUSE) skips the case by name.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/testing/mounts_testing.h"
#include "app/testing/proc_testing.h"
#include "app/testing/process_testing.h"
#include "app/testing/running_program_testing.h"
#include "app/testing/texts_testing.h"
#include "cipher/cipher_key.h"
#include "cipher/cipher_key_testing.h"
#include "cipher/literal_oracle_testing.h"

// For GoogleTest's messages, which would show the bytes of the record;
// in the record's own namespace, where GoogleTest looks for it.
void PrintTo(const FileSystemKind& kind, std::ostream* out) { *out << kind.name; }

namespace {

constexpr const char* kKey = "12345";

std::string resultOf(const std::string& text) {
  const CipherKey key = cipherKeyOfText(kKey);
  return literalOracleRun(text, makeKeystream(key)).output;
}

bool waitUntilStopped(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    const char state = processStateOf(pid);
    if (state == 'T' || state == 't') return true;
    if (state == '\0' || state == 'Z') return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// The bytes that process `pid` has handed to write calls so far.
long long bytesWrittenBy(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value) {
    if (name == "wchar:") return value;
  }
  return -1;
}

struct FileStatus {
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  ino_t inode = 0;
};

FileStatus statusOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return FileStatus{};
  return FileStatus{status.st_mode & 07777, status.st_uid, status.st_gid, status.st_ino};
}

// Flushes the file system that holds `path` to its disk.
void syncFileSystemOf(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || syncfs(fd) != 0) giveUp("syncfs of " + path + " failed");
  close(fd);
}

// Fills the file system of `folder` with the file `name` until it is full,
// then frees `spare` bytes of it again.
void fillLeaving(const std::string& folder, const std::string& name, off_t spare) {
  const std::string path = folder + "/" + name;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) giveUp("cannot make " + path);
  const std::string chunk(1 << 20, 'x');
  off_t size = 0;
  for (;;) {
    const ssize_t n = ::write(fd, chunk.data(), chunk.size());
    if (n <= 0) break;
    size += n;
  }
  fsync(fd);
  if (ftruncate(fd, size > spare ? size - spare : 0) != 0) giveUp("cannot shrink " + path);
  fsync(fd);
  close(fd);
  syncFileSystemOf(folder);
}

std::string nameOf(const ::testing::TestParamInfo<FileSystemKind>& info) { return info.param.name; }

const FileSystemKind kExt4{
    "ext4", Made::kLoopImage, "ext4", {"mkfs.ext4", "-q", "-F", "-m", "0"}, 64, false, ""};
const FileSystemKind kXfs{"xfs", Made::kLoopImage, "xfs", {"mkfs.xfs", "-q", "-f"}, 300,
                          false, "nouuid"};
const FileSystemKind kBtrfs{
    "btrfs", Made::kLoopImage, "btrfs", {"mkfs.btrfs", "-q", "-f"}, 256, false, ""};
const FileSystemKind kExfat{"exfat", Made::kFuseImage,  "", {"mkfs.exfat"}, 64, false,
                            "",      "mount.exfat-fuse"};
const FileSystemKind kNtfs{"ntfs", Made::kFuseImage, "", {"mkfs.ntfs", "-q", "-F", "-f"}, 64, false,
                           "",     "ntfs-3g"};
const FileSystemKind kBindfs{"bindfs", Made::kBindfs, "", {}, 64, false, ""};
const FileSystemKind kTmpfs{"tmpfs", Made::kTmpfs, "", {}, 64, false, ""};

// `kind` with the program run as the user nobody, a FUSE image mounted
// with `fuseOptions`.
FileSystemKind asUser(FileSystemKind kind, const char* name, const char* fuseOptions = "") {
  kind.name = name;
  kind.asUser = true;
  kind.fuseOptions = fuseOptions;
  return kind;
}

// What a case needs of the machine beyond the file system: root, and the
// user nobody able to run the program when it runs as that user.
std::string whyNot(const FileSystemKind& kind) {
  if (geteuid() != 0) return "needs root, to make and mount file systems";
  if (kind.asUser) {
    const pid_t child = fork();
    if (child == 0) {
      const bool may = setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 &&
                       access(VALDRIN_PROGRAM, X_OK) == 0 &&
                       access(VALDRIN_HOLD_AT_CALL, R_OK) == 0;
      _exit(may ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      return "the user nobody may not run " VALDRIN_PROGRAM;
    }
  }
  return "";
}

// A fresh file system of a case's kind, mounted through the case's Mounts,
// or why none can be here.
struct Mounted {
  // The mount point; empty when nothing was mounted.
  std::string point;
  std::string why;
};

Mounted mountFor(const FileSystemKind& kind, Mounts& mounts) {
  Mounted fs;
  fs.why = whyNot(kind);
  if (fs.why.empty()) fs.why = mounts.failure();
  if (fs.why.empty()) fs.point = mounts.makeAndMount(kind, "fs", fs.why);
  return fs;
}

// Streams for a run held after the call `holdAt` (FUNCTION:N, see
// hold_at_call_testing.cpp; "" holds nothing), as `kind` runs it.
StandardStreams heldStreams(const FileSystemKind& kind, const std::string& holdAt) {
  StandardStreams streams;
  if (!holdAt.empty()) {
    streams.environment = {std::string(VALDRIN_PRELOAD_SETTING) + VALDRIN_HOLD_AT_CALL,
                           "VALDRIN_TESTING_HOLD_AT=" + holdAt,
                           // Under AddressSanitizer, which wants to come first.
                           "ASAN_OPTIONS=verify_asan_link_order=0"};
  }
  if (kind.asUser) {
    streams.user = kNobody;
    streams.group = kNobody;
  }
  return streams;
}

// The size of the writes that the program makes of a result on `kind`.
std::size_t writeSizeOn(const FileSystemKind& kind) {
  const std::string type = kind.type;
  const bool inMebibytes = type == "ext4" || type == "xfs" || type == "btrfs";
  return inMebibytes ? std::size_t{1} << 20 : std::size_t{128} << 10;
}

// The hold of a run after the write that ends its first `mebibytes` MiB
// of result.
std::string afterMiB(const FileSystemKind& kind, std::size_t mebibytes) {
  return "write:" + std::to_string((mebibytes << 20) / writeSizeOn(kind));
}

// A folder `name` in `point` with "input.txt" holding `text` and
// "output.txt" holding `old` (mode 0640), given to nobody when the case
// runs as that user, all flushed to the disk.
std::string prepareFolder(const FileSystemKind& kind, const std::string& point,
                          const std::string& name, const std::string& text,
                          const std::string& old) {
  const std::string folder = point + "/" + name;
  if (mkdir(folder.c_str(), 0755) != 0) giveUp("cannot make " + folder);
  writeFile(folder + "/input.txt", text);
  writeFile(folder + "/output.txt", old);
  // Refused where the file system keeps no modes (exFAT) or is told to
  // (bindfs): the mode it shows is then what is compared.
  chmod((folder + "/input.txt").c_str(), 0644);
  chmod((folder + "/output.txt").c_str(), 0640);
  if (kind.asUser && kind.made == Made::kBindfs) {
    for (const std::string& path : {folder, folder + "/input.txt", folder + "/output.txt"}) {
      if (chown(path.c_str(), kNobody, kNobody) != 0) giveUp("chown of " + path + " failed");
    }
  }
  syncFileSystemOf(folder);
  return folder;
}

// The names a killed run may leave: the two files, and after SIGKILL a
// named pending file, which nothing can remove then.
bool onlyWhatAKillLeaves(const std::set<std::string>& names, int signalNumber, pid_t pid) {
  std::set<std::string> allowed = {"input.txt", "output.txt"};
  if (signalNumber == SIGKILL) {
    allowed.insert("output.txt.valdrin-" + std::to_string(pid) + ".incompleto");
  }
  for (const std::string& name : names) {
    if (allowed.count(name) == 0) return false;
  }
  return names.count("input.txt") == 1 && names.count("output.txt") == 1;
}

std::string listed(const std::set<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += " " + name;
  return list;
}

class OnFileSystem : public ::testing::TestWithParam<FileSystemKind> {};

TEST_P(OnFileSystem, RunKilledMidWayLeavesTheOldOutput) {
  const FileSystemKind& kind = GetParam();
  Mounts mounts;
  const Mounted fs = mountFor(kind, mounts);
  if (fs.point.empty()) GTEST_SKIP() << fs.why;
  const std::string& point = fs.point;
  const std::string text = randomTextOfSize(16 << 20, 1);
  const std::string old = randomTextOfSize(4 << 20, 2);
  for (int signalNumber : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(strsignal(signalNumber));
    const std::string folder =
        prepareFolder(kind, point, "run" + std::to_string(signalNumber), text, old);
    const FileStatus before = statusOf(folder + "/output.txt");
    // Held three quarters of the way through its result: past its first
    // 8 MiB, whose writeback is started then where the file system gains
    // from it.
    RunningProgram program(folder, heldStreams(kind, afterMiB(kind, 12)));
    const pid_t pid = program.pid();
    program.send(std::string(kKey) + "\n");
    ASSERT_TRUE(waitUntilStopped(pid)) << "the run was not held: " << program.out();
    EXPECT_GE(bytesWrittenBy(pid), 10 << 20) << "no result under way";
    kill(pid, signalNumber);
    kill(pid, SIGCONT);
    program.finish();
    EXPECT_EQ(program.endingSignal(), signalNumber);
    EXPECT_TRUE(readFile(folder + "/output.txt") == old) << "the old output.txt changed";
    const FileStatus after = statusOf(folder + "/output.txt");
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.owner, before.owner);
    const std::set<std::string> names = namesIn(folder);
    EXPECT_TRUE(onlyWhatAKillLeaves(names, signalNumber, pid)) << listed(names);
    // The room for the next run: what SIGKILL leaves on a file system
    // without unnamed files fills most of a small one.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

TEST_P(OnFileSystem, FullFileSystemGivesTheWriteErrorAndLeavesTheOldOutput) {
  const FileSystemKind& kind = GetParam();
  Mounts mounts;
  const Mounted fs = mountFor(kind, mounts);
  if (fs.point.empty()) GTEST_SKIP() << fs.why;
  const std::string& point = fs.point;
  const std::string old = randomTextOfSize(1 << 20, 3);
  const std::string folder = prepareFolder(kind, point, "run", randomTextOfSize(16 << 20, 4), old);
  // Beside the run's folder: 4 MiB left for a result of about 14 MiB.
  fillLeaving(point, "filler", off_t{4} << 20);
  const FileStatus before = statusOf(folder + "/output.txt");
  StandardStreams streams = heldStreams(kind, "");
  streams.input = std::string(kKey) + "\n";
  const ProcessResult result = runProgramIn(folder, streams);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kStoppedWorking);
  EXPECT_EQ(result.err, kWriteFailed);
  EXPECT_TRUE(readFile(folder + "/output.txt") == old) << "the old output.txt changed";
  const FileStatus after = statusOf(folder + "/output.txt");
  EXPECT_EQ(after.mode, before.mode);
  EXPECT_EQ(after.inode, before.inode);
  const std::set<std::string> names = namesIn(folder);
  EXPECT_EQ(names, (std::set<std::string>{"input.txt", "output.txt"})) << listed(names);
}

TEST_P(OnFileSystem, WritesTheResultInTheBlocksItsFileSystemTakes) {
  const FileSystemKind& kind = GetParam();
  Mounts mounts;
  const Mounted fs = mountFor(kind, mounts);
  if (fs.point.empty()) GTEST_SKIP() << fs.why;
  const std::string& point = fs.point;
  // A result that ends inside a block.
  const std::string text = randomTextOfSize((6 << 20) + 12345, 7);
  const std::string folder = prepareFolder(kind, point, "run", text, randomTextOfSize(1 << 20, 8));
  const std::string log = mounts.store() + "/writes.log";
  writeFile(log, "");
  if (kind.asUser && chown(log.c_str(), kNobody, kNobody) != 0) giveUp("chown of the log failed");
  StandardStreams streams = heldStreams(kind, "");
  streams.environment = {std::string(VALDRIN_PRELOAD_SETTING) + VALDRIN_HOLD_AT_CALL,
                         "VALDRIN_TESTING_WRITE_LOG=" + log,
                         "ASAN_OPTIONS=verify_asan_link_order=0"};
  streams.input = std::string(kKey) + "\n";
  const ProcessResult result = runProgramIn(folder, streams);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string fresh = resultOf(text);
  const std::string left = readFile(folder + "/output.txt");
  ASSERT_EQ(left.size(), fresh.size());
  EXPECT_TRUE(left == fresh) << "output.txt is not the result";
  // Each write a whole block at a whole multiple of it, but the last.
  const std::size_t block = writeSizeOn(kind);
  std::istringstream lines(readFile(log));
  long long offset = 0;
  long long count = 0;
  std::size_t writes = 0;
  long long end = 0;
  while (lines >> offset >> count) {
    const std::string where = "write " + std::to_string(writes) + " at " + std::to_string(offset) +
                              " of " + std::to_string(count);
    EXPECT_EQ(offset, end) << where;
    EXPECT_EQ(offset % static_cast<long long>(block), 0) << where;
    if (end + count < static_cast<long long>(fresh.size())) {
      EXPECT_EQ(count, static_cast<long long>(block)) << where;
    }
    end = offset + count;
    ++writes;
  }
  EXPECT_EQ(end, static_cast<long long>(fresh.size()));
  EXPECT_EQ(writes, (fresh.size() + block - 1) / block);
}

INSTANTIATE_TEST_SUITE_P(, OnFileSystem,
                         ::testing::Values(kExt4, kXfs, kBtrfs, kExfat, kNtfs, kBindfs, kTmpfs,
                                           // A drive mounted for the user, and one
                                           // mounted by root for everyone to write.
                                           asUser(kExfat, "exfat_as_user", "uid=65534,gid=65534"),
                                           asUser(kExfat, "exfat_shared_as_user", "umask=0"),
                                           asUser(kBindfs, "bindfs_as_user")),
                         nameOf);

// `size` bytes of text in lines, words of every byte value but white
// space, each line ended by `lineEnd`; one line in eight is indented and
// one in sixteen followed by blank lines, so that CR LF lines drop white
// space in every block.
std::string textInLines(std::size_t size, const std::string& lineEnd, unsigned seed) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    if (random() % 8 == 0) text += std::string(random() % 40, ' ');
    for (std::size_t words = 1 + random() % 12; words > 0; --words) {
      for (std::size_t n = 1 + random() % 10; n > 0; --n) {
        unsigned char c;
        do {
          c = static_cast<unsigned char>(random() & 0xFF);
        } while (c == ' ' || (c >= 9 && c <= 13));
        text += static_cast<char>(c);
      }
      if (words > 1) text += ' ';
    }
    text += lineEnd;
    if (random() % 16 == 0) text += lineEnd + lineEnd;
  }
  return text;
}

TEST(OnExt4, ResultHasExactlyItsSizeAndBytes) {
  // Where the result's room is reserved and its writeback started as it is
  // made: several steps of writeback, and room reserved for more than the
  // words take, since CR LF lines and indents drop a part of the input.
  FileSystemKind kind = kExt4;
  kind.imageMiB = 192;
  Mounts mounts;
  const Mounted fs = mountFor(kind, mounts);
  if (fs.point.empty()) GTEST_SKIP() << fs.why;
  const std::string& point = fs.point;
  const std::string folder = prepareFolder(kind, point, "run", "", kOldOutput);
  for (const char* lineEnd : {"\n", "\r\n"}) {
    SCOPED_TRACE(*lineEnd == '\n' ? "LF lines" : "CR LF lines");
    const std::string text = textInLines(40 << 20, lineEnd, 6);
    const std::string expected = resultOf(text);
    writeFile(folder + "/input.txt", text);
    writeFile(folder + "/output.txt", kOldOutput);
    const ProcessResult result = runProgramIn(folder, std::string(kKey) + "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kCompleted);
    EXPECT_TRUE(readFile(folder + "/output.txt") == expected) << "output.txt differs";
    struct stat status {};
    ASSERT_EQ(stat((folder + "/output.txt").c_str(), &status), 0);
    EXPECT_EQ(static_cast<std::size_t>(status.st_size), expected.size());
    // No room kept past its end: at most the last block is not full.
    const auto allocated = static_cast<std::size_t>(status.st_blocks) * 512;
    EXPECT_LT(allocated, expected.size() + 4096) << "room left past the end of output.txt";
    EXPECT_EQ(namesIn(folder), kJustTheTwoFiles);
  }
}

TEST(OnExt4, PendingFileThatCannotBeRemovedIsEmptiedAndNamed) {
  // An append-only folder takes new names but lets none go: the result
  // cannot take the place of "output.txt", and its pending file stays.
  FileSystemKind kind = kExt4;
  kind.imageMiB = 16;
  Mounts mounts;
  const Mounted fs = mountFor(kind, mounts);
  if (fs.point.empty()) GTEST_SKIP() << fs.why;
  const std::string& point = fs.point;
  const std::string folder = point + "/a";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  writeFile(folder + "/input.txt", "ab  cd\nef\n");
  writeFile(folder + "/output.txt", kOldOutput);
  if (std::system(("chattr +a '" + folder + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "chattr cannot make a folder append-only here";
  }
  const ProcessResult result = runProgramIn(folder, std::string(kKey) + "\n");
  std::set<std::string> names = namesIn(folder);
  const int unset = std::system(("chattr -a '" + folder + "'").c_str());
  EXPECT_EQ(unset, 0);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(readFile(folder + "/output.txt"), kOldOutput);
  names.erase("input.txt");
  names.erase("output.txt");
  ASSERT_EQ(names.size(), 1u) << "no pending file left";
  const std::string leftover = *names.begin();
  EXPECT_EQ(leftover.rfind("output.txt.valdrin-", 0), 0u) << leftover;
  EXPECT_EQ(readFile(folder + "/" + leftover), "") << "the pending file holds the result";
  EXPECT_EQ(result.err, kWriteFailed + "Erro - \"" + leftover + "\" no directorio \"" + folder +
                            "\": ficou vazio, mas nao foi possivel apaga-lo.\n");
}

// Why the I/O counters of the block device `device` cannot be read here
// (no /sys, as in some containers), or "" when they can.
std::string whyNoCountersOf(const std::string& device) {
  const std::string statistics = "/sys/block/" + device.substr(device.rfind('/') + 1) + "/stat";
  std::ifstream file(statistics);
  unsigned long long value = 0;
  return file >> value ? "" : "cannot read the I/O counters of " + device + " in " + statistics;
}

// Copies the image behind the loop device `device` to `copy` as it stands
// at one moment: the device's counts of writes, flushes and requests under
// way the same before and after the copy, none under way, so that no write
// landed in the middle of it. False when it never was still.
bool copyAtOneMoment(const std::string& device, const std::string& image, const std::string& copy) {
  const std::string statistics = "/sys/block/" + device.substr(device.rfind('/') + 1) + "/stat";
  const auto counts = [&statistics] {
    std::ifstream file(statistics);
    std::vector<unsigned long long> values;
    unsigned long long value = 0;
    while (file >> value) values.push_back(value);
    // The writes, the requests under way, the discards and the flushes
    // count; the reads (the first four fields) and their times do not.
    for (std::size_t i = 0; i < 4 && i < values.size(); ++i) values[i] = 0;
    return values;
  };
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::vector<unsigned long long> before = counts();
    if (before.size() < 9 || before[8] != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (runCommand({"cp", "--sparse=always", image, copy}).status != 0) return false;
    if (counts() == before) return true;
  }
  return false;
}

// Where a step of the replace is held, and what a power cut there may
// leave as "output.txt".
struct Step {
  const char* name;
  const char* holdAt;  // FUNCTION:N, "" for the pause after the run, or "write" after 4 MiB
  bool oldAllowed;
  bool newAllowed;
};

const Step kSteps[] = {
    {"mid-write", "write", true, false},
    {"after the file's sync", "fsync:1", true, false},
    {"after the link", "linkat:1", true, false},
    {"after the rename", "rename:1", true, true},
    {"after the folder's sync", "fsync:2", false, true},
    {"after the completion text", "", false, true},
};

class PowerCut : public ::testing::TestWithParam<FileSystemKind> {};

TEST_P(PowerCut, LeavesTheOldOrTheNewOutputWholeAtEachStep) {
  const FileSystemKind& kind = GetParam();
  if (const std::string why = whyNot(kind); !why.empty()) GTEST_SKIP() << why;
  Mounts mounts;
  if (!mounts.failure().empty()) GTEST_SKIP() << mounts.failure();
  // Long enough for the writeback of two steps of 8 MiB to be started as
  // the result is made, where the file system takes it (ext4, xfs).
  const std::string text = randomTextOfSize(20 << 20, 5);
  const std::string old = randomTextOfSize(2 << 20, 6);
  const std::string fresh = resultOf(text);
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    const std::size_t mark = mounts.mark();
    std::string why;
    const std::string point = mounts.makeAndMount(kind, "fs", why);
    if (point.empty()) GTEST_SKIP() << why;
    const std::string folder = prepareFolder(kind, point, "run", text, old);
    const FileStatus before = statusOf(folder + "/output.txt");
    ASSERT_EQ(before.mode, 0640u);
    const std::string device = mounts.deviceOf(point);
    const std::string image = mounts.imageOf(point);
    const std::string copy = mounts.store() + "/copy.img";
    if (const std::string noCounters = whyNoCountersOf(device); !noCounters.empty()) {
      GTEST_SKIP() << noCounters;
    }
    {
      const std::string holdAt =
          std::string(step.holdAt) == "write" ? afterMiB(kind, 4) : step.holdAt;
      RunningProgram program(folder, heldStreams(kind, holdAt));
      program.send(std::string(kKey) + "\n");
      if (*step.holdAt == '\0') {
        // Past the completion text the run may end before it is stopped
        // (the pause takes the rest of the key's line): what is on the disk
        // then is as much what the completion text promised.
        ASSERT_TRUE(program.waitForOutput(kFinished)) << program.out();
        kill(program.pid(), SIGSTOP);
        waitUntilStopped(program.pid());
      } else {
        ASSERT_TRUE(waitUntilStopped(program.pid())) << "the run was not held: " << program.out();
      }
      // The hold is where the step says, as the mounted file system shows.
      const std::set<std::string> names = namesIn(folder);
      const bool renamed = statusOf(folder + "/output.txt").inode != before.inode;
      if (std::string(step.holdAt) == "write") {
        EXPECT_GE(bytesWrittenBy(program.pid()), 1 << 20) << "no result under way";
      }
      if (std::string(step.holdAt) == "linkat:1") {
        EXPECT_EQ(names.size(), 3u) << "no pending name:" << listed(names);
      }
      EXPECT_EQ(renamed, step.newAllowed) << listed(names);
      // The power cut: the disk as it stands, nothing flushed first.
      ASSERT_TRUE(copyAtOneMoment(device, image, copy)) << "the disk was never still";
      kill(program.pid(), SIGKILL);
      kill(program.pid(), SIGCONT);
      program.finish();
    }
    // The original goes before its copy is mounted: both have one identity.
    mounts.undoTo(mark);
    const std::size_t copyMark = mounts.mark();
    const std::string device2 = mounts.attachLoop(copy, why);
    ASSERT_FALSE(device2.empty()) << why;
    const std::string copyPoint = mounts.store() + "/copy";
    mkdir(copyPoint.c_str(), 0755);
    // Read-only, but on a device that can be written, so that its journal
    // or log is replayed as at the next boot.
    ASSERT_EQ(mount(device2.c_str(), copyPoint.c_str(), kind.type, MS_RDONLY, kind.copyOptions), 0)
        << "the copy does not mount: " << strerror(errno);
    mounts.unmountLater(copyPoint);
    const std::string left = readFile(copyPoint + "/run/output.txt");
    const bool isOld = left == old;
    const bool isNew = left == fresh;
    EXPECT_TRUE((isOld && step.oldAllowed) || (isNew && step.newAllowed))
        << "output.txt on the copy: " << left.size() << " bytes, "
        << (isOld   ? "the old"
            : isNew ? "the new"
                    : "neither the old nor the new")
        << " result";
    const FileStatus after = statusOf(copyPoint + "/run/output.txt");
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    mounts.undoTo(copyMark);
    unlink(copy.c_str());
    unlink(image.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(, PowerCut, ::testing::Values(kExt4, kXfs, kBtrfs), nameOf);

}  // namespace
