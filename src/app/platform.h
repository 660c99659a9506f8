// What start-up and the console ask of the operating system: the device a port number names and
// whether a path can be one, the work folder (checked, made, locked, cleared of what a killed run
// left), whether a program can run, and a line read from the console within a limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace lumaret {

long ProcessId();

// Port 1 is the first serial port, /dev/ttyS0.
std::string DeviceForPort(std::int16_t CommPort);

// The folder the work files land in: WorkFolder + "temp.bin" less its file name, so a work
// folder without its trailing separator names the folder above it.
std::string WorkFilesFolder(const std::string& WorkFolder);

// Fails, naming the folder, the configuration file it came from and the system's reason, unless
// WorkFilesFolder exists and is writable; and naming the folder and why, when another user could
// write to it: it belongs to someone else (root aside), or it is world-writable, or
// group-writable for a group that is not ours alone. Every folder above it and every link on its
// path must belong to root or us as well, and the folders be writable by no one else unless
// they are sticky (as /tmp is, which may hold the work folder but not be it).
Status CheckWorkFolder(const std::string& WorkFolder, const std::string& configPath);
// The same checks for any folder that must be the user's alone; named opens every message,
// planted ends it (": another user could ...").
Status CheckOwnFolder(const std::string& folder, const std::string& named,
                      std::string_view planted);

// Makes folder and every missing folder above it, each open to its owner alone. Tells whether
// it made any; fails naming the folder it could not make, with the system's reason.
Result<bool> CreateFolders(const std::string& folder);

// Fails, with the reason, for a program that could not be started: missing (for a bare name:
// on no folder of PATH), not a regular file, or not executable.
Status CheckProgram(const std::string& path);

enum class InputLineEnd { kLine, kEnd, kTimedOut, kStopped };
// Reads one line from fd (without its LF) into line, a byte at a time so that nothing after it
// is taken; gives up after limit, or at once when stopRequested (asked between waits of at most
// kWaitSlice, and whenever a signal interrupts one) says so. kEnd: the input ended first.
InputLineEnd ReadInputLine(int fd, std::string& line, std::chrono::milliseconds limit,
                           const std::function<bool()>& stopRequested);
// The lock one running Lumaret holds on its work folder (flock on WorkFolder + "lumaret.lock"),
// so that a second one cannot overwrite its work files. Released when it is destroyed; a folder
// that belongs to this run alone goes with it, work files and all.
class WorkFolderLock {
 public:
  WorkFolderLock() = default;
  explicit WorkFolderLock(int fd) : m_fd(fd) {}
  ~WorkFolderLock();
  WorkFolderLock(WorkFolderLock&& other) noexcept
      : m_fd(other.m_fd), m_removed(std::move(other.m_removed)) {
    other.m_fd = -1;
    other.m_removed.clear();
  }
  WorkFolderLock& operator=(WorkFolderLock&& other) noexcept;
  WorkFolderLock(const WorkFolderLock&) = delete;
  WorkFolderLock& operator=(const WorkFolderLock&) = delete;

  // The folder is removed, with everything in it, when the lock is released.
  void RemoveFolderOnRelease(std::string folder) { m_removed = std::move(folder); }

 private:
  void Release();

  int m_fd = -1;
  std::string m_removed;
};

// Takes the lock and writes this process's id into the lock file. Fails, naming the folder and
// the process that holds the lock, when another Lumaret has it.
Result<WorkFolderLock> LockWorkFolder(const std::string& WorkFolder);

// Removes what a killed run left in the work files' folder: the image converter's files
// ("magick-*") and the downloader's input file with a password ("url.txt"); a link of
// such a name is removed, not followed. Call it with the work folder locked. Tells how many it
// removed; fails naming the first it could not remove, with the system's reason.
Result<int> RemoveLeftoverWorkFiles(const std::string& WorkFolder);

// Fails for a path that exists and is a regular file or a folder: a serial device it is not.
Status CheckDeviceKind(const std::string& device);

// Why this user could not open the device for reading and writing, as the system's error
// number (ENOENT, EACCES ...); 0 when nothing keeps the user from it. Opens nothing.
int DeviceAccessError(const std::string& device);

}  // namespace lumaret
