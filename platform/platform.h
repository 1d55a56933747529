#pragma once
// The seams to the operating system. Everything above this folder is portable;
// each operating system gets one source file here.
#include <optional>
#include <string>
#include <vector>

namespace vt::platform {

// The path of the running executable, or nullopt when the system cannot tell.
std::optional<std::string> executablePath();

// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config on Linux),
// or nullopt when neither is known.
std::optional<std::string> userConfigDir();

// Sets the console window's title. Linux terminals have no title of ours to set,
// so this only exists to keep the start-up order in one place.
void setConsoleTitle(const std::string& title);

// One address of a network interface as the system reports it.
struct InterfaceAddress {
  std::vector<unsigned char> ip;  // 4 bytes (IPv4) or 16 bytes (IPv6)
  bool loopback = false;
  bool hasNetmask = false;
};

// Every interface address in the order the system lists them; empty on failure.
std::vector<InterfaceAddress> interfaceAddresses();

// Whether this build can run the maker's installer: a Windows program for
// x86-64, so false on every other system.
bool canRunUpdateInstaller();

// Starts program with args as a child process without a window and without
// waiting for it. Throws std::runtime_error with the system's reason when it
// cannot be started.
void startHidden(const std::string& program, const std::vector<std::string>& args);

// Takes an exclusive lock on the file at path (made, private, when missing)
// and keeps it until the process ends; the kernel lets go of it then, also
// when the process is killed. The file is emptied as soon as the lock is had:
// what an earlier holder noted there is no longer true. False when another
// process holds it; throws std::runtime_error with the system's reason when it
// cannot be tried.
bool lockForLife(const std::string& path);

// Replaces what the file at path holds with text, through the lock this
// process took with lockForLife(path), for other processes to read while the
// lock is held (the lock keeps nobody from reading). False when it cannot be
// written, or this process holds no lock on path.
bool noteInLock(const std::string& path, const std::string& text);

}  // namespace vt::platform
