// File systems made and mounted for a test (Linux, as root): loop images,
// images through their FUSE drivers, bindfs and tmpfs, all inside a tmpfs
// of the test's own, and the system's commands that make them.

#ifndef VALDRIN_APP_TESTING_MOUNTS_TESTING_H_
#define VALDRIN_APP_TESTING_MOUNTS_TESTING_H_

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/testing/process_testing.h"

// The user and group nobody.
inline constexpr long kNobody = 65534;

// The full path of `tool` in the system's folders (those of root's
// commands included, which a non-login shell's path may lack), or "".
std::string toolPath(const std::string& tool);

bool haveTool(const std::string& tool);

// What a command run to the end printed, and how it ended.
struct CommandResult {
  int status = -1;     // the exit status, -1 when it did not exit
  std::string output;  // standard output and error together
};

// Runs `argv`, its first word a tool of the system's folders, with its
// output collected.
CommandResult runCommand(const std::vector<std::string>& argv);

// How a file system is made, mounted and offered to the run.
enum class Made {
  kLoopImage,  // mkfs on a sparse image, mounted through a loop device
  kFuseImage,  // mkfs on a sparse image, mounted by its FUSE driver
  kBindfs,     // bindfs over a folder of a small tmpfs
  kTmpfs,      // a small tmpfs
};

struct FileSystemKind {
  const char* name;  // the name of the case
  Made made;
  const char* type;               // the kernel's type, for a loop image
  std::vector<std::string> mkfs;  // the command that makes it, the image appended
  long imageMiB;
  bool asUser;              // whether the program runs as the user nobody
  const char* copyOptions;  // the options of a copy's read-only mount
  // For a FUSE image, its driver and mount options besides allow_other.
  const char* fuseDriver = "";
  const char* fuseOptions = "";
};

// The setup of one case: a tmpfs of its own holds the images, the mount
// points and their copies, and everything mounted is unmounted, last
// first, however the test ends.
class Mounts {
 public:
  Mounts();
  ~Mounts() { undoTo(0); }
  Mounts(const Mounts&) = delete;
  Mounts& operator=(const Mounts&) = delete;

  // Why nothing can be mounted here, or "".
  const std::string& failure() const { return failure_; }
  const std::string& store() const { return store_; }

  // Makes a file system of `kind` and mounts it at store/NAME; the mount
  // point, or "" with the reason in `why`. A tmpfs or the tmpfs under
  // bindfs is `kind.imageMiB` large, and given to nobody for a bindfs
  // that a case runs as that user.
  std::string makeAndMount(const FileSystemKind& kind, const std::string& name, std::string& why);

  // The loop device and image under the mount point `point`.
  const std::string& deviceOf(const std::string& point) { return devices_[point]; }
  const std::string& imageOf(const std::string& point) { return images_[point]; }

  // Attaches `image` to a free loop device, detached again at the end;
  // the device, or "" with the reason in `why`.
  std::string attachLoop(const std::string& image, std::string& why);

  // Unmounts `point` at the end, lazily when it is still in use.
  void unmountLater(const std::string& point);

  // Runs the cleanups made since `mark` (a size of the list), last first.
  std::size_t mark() const { return undo_.size(); }
  void undoTo(std::size_t mark);

 private:
  // Runs the FUSE mount command `argv` for `point`; false, with the
  // reason, when it did not mount.
  bool mountedBy(const std::vector<std::string>& argv, const std::string& point, std::string& why);

  TempDir base_;
  std::string store_;
  std::string failure_;
  std::vector<std::function<void()>> undo_;
  std::map<std::string, std::string> devices_;
  std::map<std::string, std::string> images_;
};

#endif  // VALDRIN_APP_TESTING_MOUNTS_TESTING_H_
