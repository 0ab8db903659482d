// Making and mounting the file systems of a test, on Linux.

#include "app/testing/mounts_testing.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Sets the reason and returns the empty string that stands for failure, so that a caller can give
// up with a single return.
std::string missing(const std::string& what, std::string& why) {
  why = what + " is missing here";
  return "";
}

}  // namespace

std::string toolPath(const std::string& tool) {
  for (const char* folder :
       {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    const std::string path = std::string(folder) + "/" + tool;
    // The first folder with an executable match wins, so a tool in /usr/local/sbin hides one of
    // the same name in /usr/bin.
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

bool haveTool(const std::string& tool) { return !toolPath(tool).empty(); }

// Needs at least one word in `argv`. A tool that is not found leaves `program` empty, so execv
// fails and the result is status 127 with no output.
CommandResult runCommand(const std::vector<std::string>& argv) {
  CommandResult result;
  const std::string program = toolPath(argv[0]);
  int pipeEnds[2];
  // Both ends close themselves at exec; the copies that dup2 makes do not, so the command keeps
  // the pipe only as its output and error.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) giveUp("pipe failed");
  std::vector<char*> words;
  for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) giveUp("fork failed");
  if (child == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(pipeEnds[1], STDOUT_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);
    execv(program.c_str(), words.data());
    // Leaves without the exit handlers and buffered output that the child inherited from the test
    // process.
    _exit(127);
  }
  // While the parent held this end open, the read below would never see the end of the output.
  close(pipeEnds[1]);
  char buffer[4096];
  ssize_t n;
  // Emptied before waitpid, since a command that fills the pipe would block and never exit. The
  // loop ends once every process holding the write end has closed it, background ones included.
  while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeEnds[0]);
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

Mounts::Mounts() {
  if (chmod(base_.path().c_str(), 0755) != 0) giveUp("chmod of the test folder failed");
  store_ = base_.file("store");
  mkdir(store_.c_str(), 0755);
  if (mount("valdrin-test", store_.c_str(), "tmpfs", 0, "size=2g,mode=0755") != 0) {
    failure_ = std::string("no tmpfs can be mounted here: ") + strerror(errno);
    return;
  }
  // The first cleanup on the list, so undoTo(0) runs it last, after the mounts inside the store
  // are gone.
  undo_.push_back([this] { umount2(store_.c_str(), MNT_DETACH); });
}

// Each step that succeeds adds its own cleanup at once, so a return of "" halfway leaves the
// earlier steps on the list for undoTo.
std::string Mounts::makeAndMount(const FileSystemKind& kind, const std::string& name,
                                 std::string& why) {
  const std::string point = store_ + "/" + name;
  const std::string image = store_ + "/" + name + ".img";
  mkdir(point.c_str(), 0755);
  const std::string size = "size=" + std::to_string(kind.imageMiB) + "m";
  if (kind.made == Made::kTmpfs) {
    if (mount("valdrin-test", point.c_str(), "tmpfs", 0, size.c_str()) != 0) {
      why = std::string("tmpfs: ") + strerror(errno);
      return "";
    }
    unmountLater(point);
    return point;
  }
  if (kind.made == Made::kBindfs) {
    if (!haveTool("bindfs")) return missing("bindfs", why);
    if (access("/dev/fuse", R_OK | W_OK) != 0) return missing("/dev/fuse", why);
    const std::string under = point + ".under";
    mkdir(under.c_str(), 0755);
    if (mount("valdrin-test", under.c_str(), "tmpfs", 0, (size + ",mode=0755").c_str()) != 0) {
      why = std::string("tmpfs: ") + strerror(errno);
      return "";
    }
    unmountLater(under);
    // Comes after the mount, because the owner has to be set on the root of the new tmpfs and not
    // on the folder it covers.
    if (kind.asUser && chown(under.c_str(), kNobody, kNobody) != 0) giveUp("chown failed");
    if (!mountedBy({"bindfs", "-o", "allow_other", "--chmod-deny", under, point}, point, why)) {
      return "";
    }
    return point;
  }
  if (!haveTool(kind.mkfs[0])) return missing(kind.mkfs[0], why);
  {
    const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Sets the length without writing data: 64 MiB becomes 64 << 20 = 67108864 bytes.
    if (fd < 0 || ftruncate(fd, off_t{kind.imageMiB} << 20) != 0) giveUp("no image file");
    close(fd);
  }
  std::vector<std::string> mkfs = kind.mkfs;
  mkfs.push_back(image);
  const CommandResult made = runCommand(mkfs);
  if (made.status != 0) {
    why = kind.mkfs[0] + " failed: " + made.output;
    return "";
  }
  if (kind.made == Made::kFuseImage) {
    if (access("/dev/fuse", R_OK | W_OK) != 0) return missing("/dev/fuse", why);
    std::string options = "allow_other";
    if (*kind.fuseOptions != '\0') options += std::string(",") + kind.fuseOptions;
    const std::string driver = kind.fuseDriver;
    if (!haveTool(driver)) return missing(driver, why);
    // The exFAT driver takes only a block device.
    const std::string device = attachLoop(image, why);
    if (device.empty()) return "";
    if (!mountedBy({driver, "-o", options, device, point}, point, why)) return "";
    return point;
  }
  const std::string device = attachLoop(image, why);
  if (device.empty()) return "";
  if (mount(device.c_str(), point.c_str(), kind.type, 0, nullptr) != 0) {
    why = std::string("mount of ") + kind.type + " failed: " + strerror(errno);
    return "";
  }
  unmountLater(point);
  // Recorded for loop images alone; for a point of another kind, deviceOf and imageOf give "".
  devices_[point] = device;
  images_[point] = image;
  return point;
}

std::string Mounts::attachLoop(const std::string& image, std::string& why) {
  if (!haveTool("losetup")) return missing("losetup", why);
  const CommandResult attached = runCommand({"losetup", "--find", "--show", image});
  std::string device = attached.output;
  while (!device.empty() && device.back() == '\n') device.pop_back();
  // The output must begin with the device, as in "/dev/loop0"; a warning printed ahead of it
  // counts as failure, since both streams are collected together.
  if (attached.status != 0 || device.rfind("/dev/loop", 0) != 0) {
    why = "no loop device: " + attached.output;
    return "";
  }
  // Added before the caller mounts the device, so the unmount runs first and the device is free
  // when it is detached.
  undo_.push_back([device] { runCommand({"losetup", "-d", device}); });
  return device;
}

void Mounts::unmountLater(const std::string& point) {
  undo_.push_back([point] {
    if (umount(point.c_str()) != 0) umount2(point.c_str(), MNT_DETACH);
  });
}

void Mounts::undoTo(std::size_t mark) {
  while (undo_.size() > mark) {
    // Copied and removed before it runs, so each cleanup runs once. With four entries and a mark
    // of 1, the fourth, third and second run and the first stays.
    const std::function<void()> last = undo_.back();
    undo_.pop_back();
    last();
  }
}

bool Mounts::mountedBy(const std::vector<std::string>& argv, const std::string& point,
                       std::string& why) {
  const CommandResult mounted = runCommand(argv);
  if (mounted.status != 0) {
    why = argv[0] + " failed: " + mounted.output;
    return false;
  }
  unmountLater(point);
  return true;
}
