/*
 * Provides the parts of the test helpers that need no system-specific code: scratch folders,
 * whole-file reading and writing, seeded random text and a short form of running the program.
 * Failures that leave nothing to test end in giveUp.
 */
#include "app/testing/process_testing.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

TempDir::TempDir() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / ("valdrin-" + std::to_string(random()));
    // False means that the folder already exists, so another name is tried; other errors throw.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string();
      return;
    }
  }
  giveUp("no fresh folder could be made");
}

void giveUp(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  // Aborting runs no destructors, so TempDir folders still alive stay on disk.
  std::abort();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  std::error_code unread;
  // An error ends the loop, keeping the names found so far.
  for (std::filesystem::directory_iterator entry(dir, unread), end; !unread && entry != end;
       entry.increment(unread)) {
    names.insert(entry->path().filename().string());
  }
  return names;
}

std::string randomTextOfSize(std::size_t size, unsigned seed, const std::string& leftOut) {
  std::mt19937 random(seed);
  std::string text;
  // One round can add a byte and a space: from 2 bytes, a size of 3 may end at 4.
  text.reserve(size + 1);
  while (text.size() < size) {
    const auto c = static_cast<char>(random() & 0xFF);
    if (leftOut.find(c) == std::string::npos) text += c;
    if (random() % 8 == 0) text += ' ';
  }
  return text;
}

std::string readFile(const std::string& path) {
  // A folder opens, but reading it fails.
  std::error_code noStatus;
  if (std::filesystem::is_directory(path, noStatus)) return std::string();
  std::ifstream file(path, std::ios::binary);
  // A file that did not open yields no characters, hence an empty string.
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

ProcessResult runProgramIn(const std::string& dir, const std::string& input,
                           const std::vector<std::string>& arguments) {
  StandardStreams streams;
  streams.input = input;
  streams.arguments = arguments;
  return runProgramIn(dir, streams);
}
