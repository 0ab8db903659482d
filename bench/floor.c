/* The floor of the whole runs: the least that any program must do that
 * turns input.txt into output.txt byte by byte and replaces output.txt
 * whole and durably. It reads input.txt of the current folder in blocks
 * (128 KiB unless told), XORs each byte with a constant, writes the blocks
 * to an unnamed file in the folder (O_TMPFILE), syncs that file, links it
 * under a temporary name (through /proc/self/fd), renames it over
 * output.txt and syncs the folder.
 *
 * Usage: valdrin_floor [--reserve] [--block KIB]
 * --block KIB reads and writes in blocks of KIB KiB (1 to 65536).
 * --reserve helps the file to the disk where its file system gains from
 * it, as measured for the program: on ext4 it gives the new file the
 * input's size at once (fallocate, keeping the visible size) and cuts the
 * file to its true size before the sync; on ext4 and xfs it starts the
 * writeback of every 8 MiB written (sync_file_range with
 * SYNC_FILE_RANGE_WRITE alone, which waits for nothing). On a file
 * system in memory (tmpfs) both only cost, and on btrfs neither pays: it
 * does neither there. Both calls are advice: where they fail, the run
 * goes on.
 *
 * Linux only; standard input is not read. Exits 0 on success, 1 with a
 * message on standard error on the first call that fails. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <linux/magic.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <unistd.h>

static const off_t writeback_step = 8 * 1024 * 1024;

static void fail(const char *what) {
  fprintf(stderr, "valdrin_floor: %s: %s\n", what, strerror(errno));
  exit(1);
}

static void write_all(int fd, const unsigned char *bytes, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("write");
    }
    bytes += written;
    size -= (size_t)written;
  }
}

static void usage(void) {
  fprintf(stderr, "usage: valdrin_floor [--reserve] [--block KIB]\n");
  exit(2);
}

int main(int argc, char **argv) {
  int reserve = 0;
  long block_kib = 128;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--reserve") == 0) {
      reserve = 1;
    } else if (strcmp(argv[i], "--block") == 0 && i + 1 < argc) {
      char *end = NULL;
      block_kib = strtol(argv[++i], &end, 10);
      if (*end != '\0' || block_kib < 1 || block_kib > 65536) usage();
    } else {
      usage();
    }
  }
  size_t block_size = (size_t)block_kib * 1024;
  unsigned char *block = malloc(block_size);
  if (block == NULL) fail("malloc");
  int in = open("input.txt", O_RDONLY | O_CLOEXEC);
  if (in < 0) fail("input.txt");
  int out = open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (out < 0) fail("unnamed file in the folder");
  int room = 0;
  int writeback = 0;
  if (reserve) {
    struct statfs system;
    if (fstatfs(out, &system) != 0) fail("fstatfs");
    room = system.f_type == EXT4_SUPER_MAGIC;
    writeback = system.f_type == EXT4_SUPER_MAGIC || system.f_type == XFS_SUPER_MAGIC;
  }
  if (room) {
    struct stat status;
    if (fstat(in, &status) != 0) fail("fstat input.txt");
    if (status.st_size > 0) (void)fallocate(out, FALLOC_FL_KEEP_SIZE, 0, status.st_size);
  }
  off_t total = 0;
  off_t started = 0; /* the writeback asked for so far covers [0, started) */
  for (;;) {
    ssize_t got = read(in, block, block_size);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail("read input.txt");
    }
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) block[i] ^= 0x5a;
    write_all(out, block, (size_t)got);
    total += got;
    if (writeback && total - started >= writeback_step) {
      off_t end = total - total % writeback_step;
      (void)sync_file_range(out, started, end - started, SYNC_FILE_RANGE_WRITE);
      started = end;
    }
  }
  /* The room reserved past the end is given back. */
  if (room && ftruncate(out, total) != 0) fail("ftruncate");
  if (fsync(out) != 0) fail("fsync");
  char path[64];
  snprintf(path, sizeof path, "/proc/self/fd/%d", out);
  char temporary[64];
  snprintf(temporary, sizeof temporary, ".floor-%ld.tmp", (long)getpid());
  if (linkat(AT_FDCWD, path, AT_FDCWD, temporary, AT_SYMLINK_FOLLOW) != 0) fail("linkat");
  if (rename(temporary, "output.txt") != 0) {
    int saved = errno;
    unlink(temporary);
    errno = saved;
    fail("rename");
  }
  if (close(out) != 0) fail("close");
  int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || fsync(folder) != 0) fail("fsync of the folder");
  close(folder);
  close(in);
  free(block);
  return 0;
}
