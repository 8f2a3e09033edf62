/*
 * Boots the machine's own kernel in QEMU with an initramfs built in memory, so that tests can
 * drive the program on a real Linux console. Two Unix sockets carry all control: the monitor takes
 * keystrokes and screendumps, and the serial port leads to a shell that answers sh(). Programs
 * meant for the screen don't run in that shell: start() leaves a command file, a loop on tty1
 * picks it up, and done() and status() look for the exit status it writes back. Both channels are
 * plain text streams, so each request has to read up to its own marker or prompt before the next
 * is sent.
 */
#include "e2e/qemu.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/needs.h"

namespace e2e {

namespace {

namespace fs = std::filesystem;

// The console fonts the tests set before the program starts (package console-setup-linux).
constexpr const char* kFontDir = "/usr/share/consolefonts/";
// Each name is looked up as .psf.gz on the host and stored unpacked as .psf under the same
// directory in the guest.
const std::vector<std::string> kFonts = {"Lat15-Fixed16", "Lat15-VGA8"};
// The DRM driver of QEMU's standard VGA and what it needs, loaded for fbcon.
const std::vector<std::string> kModules = {
    "drm", "drm_kms_helper", "ttm", "drm_ttm_helper", "drm_vram_helper", "bochs"};

// The guest's /init: busybox's applets, the file systems, the DRM driver when asked for, then
// busybox's init with the inittab below.
constexpr const char* kInit = R"(#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc; mount -t sysfs sys /sys; mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
dmesg -n 1
case " $(cat /proc/cmdline) " in *" ammo.fb "*)
  for m in drm drm_kms_helper ttm drm_ttm_helper drm_vram_helper bochs; do
    insmod /lib/modules/$m.ko
  done
  while [ ! -e /dev/fb0 ]; do usleep 100000; done;;
esac
exec /bin/init
)";
// A shell on the serial port, without echo or prompt; tty1 runs the commands the tests leave
// in /tmp/go, with tty1 as their controlling terminal, and keeps their exit status.
constexpr const char* kInittab = "ttyS0::respawn:-/bin/sh\ntty1::respawn:/bin/sh /etc/tty1\n";
// Read because the inittab's "-/bin/sh" starts a login shell. Echo and prompts would otherwise
// land in the output that sh() returns.
constexpr const char* kProfile = "export PATH=/bin HOME=/root\nstty -echo -onlcr\nPS1=''\nPS2=''\n";
// Moving /tmp/go away before running it makes each command run once. The status is written under
// another name and then renamed, so a reader of /tmp/rc never meets a file that exists but is
// still empty.
constexpr const char* kRunner = R"(export PATH=/bin HOME=/root TERM=linux
cd /w
clear
while :; do
  if [ -e /tmp/go ]; then
    mv /tmp/go /tmp/run
    sh /tmp/run
    echo $? > /tmp/rc.new
    mv /tmp/rc.new /tmp/rc
  fi
  usleep 100000
done
)";

// Throws when the file can't be opened, so a missing piece of the initramfs ends the setup instead
// of being packed as an empty file.
std::string readfile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The newest kernel in /boot, or empty.
std::string kernelversion() {
  std::string best;
  std::error_code ec;
  // With the error code a /boot that can't be read gives an empty loop rather than an exception,
  // and the empty result is then reported by the constructor.
  for (const auto& e : fs::directory_iterator("/boot", ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("vmlinuz-", 0) != 0) continue;
    const std::string version = name.substr(8);
    if (best.empty() ||
        std::lexicographical_compare(best.begin(), best.end(), version.begin(), version.end())) {
      best = version;
    }
  }
  return best;
}

// The shared libraries a program loads, as ldd finds them on this system.
std::vector<std::string> libraries(const std::string& program) {
  std::string out;
  runcommand({"ldd", program}, nullptr, &out, nullptr);
  std::vector<std::string> libs;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    for (const std::string& word : w) {
      // Takes the path from both forms ldd prints: "libc.so.6 => /lib/libc.so.6 (0x...)" and the
      // loader's "/lib64/ld-linux-x86-64.so.2 (0x...)". Lines without a path, as for a static
      // program or the vdso, add nothing.
      if (word.front() == '/') libs.push_back(word);
    }
  }
  return libs;
}

// An initramfs: the newc cpio format, uncompressed.
class Cpio {
 public:
  void dir(const std::string& path) { entry(path, S_IFDIR | 0755, {}, 0, 0); }
  void file(const std::string& path, const std::string& data, unsigned mode = 0755) {
    // Adds the parents first, since the kernel unpacks entries in order and doesn't create missing
    // directories. "/usr/share/x" gives "/usr", then "/usr/share"; dirs_ keeps a later file from
    // adding them again.
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
      if (dirs_.insert(path.substr(0, at)).second) dir(path.substr(0, at));
    }
    entry(path, S_IFREG | mode, data, 0, 0);
  }
  void device(const std::string& path, unsigned major, unsigned minor) {
    entry(path, S_IFCHR | 0600, {}, major, minor);
  }
  // Call it once, after the last entry: the name TRAILER!!! marks the end of a cpio archive.
  std::string finish() {
    entry("TRAILER!!!", 0, {}, 0, 0);
    return out_;
  }

 private:
  // One record: header, name with its NUL, padding, data, padding. The header is 6 characters of
  // magic and 13 fields of 8 hex digits, 110 in all; the buffer's 111th byte is for snprintf's
  // NUL, which isn't copied.
  void entry(const std::string& path, unsigned mode, const std::string& data, unsigned major,
             unsigned minor) {
    // Archive names are relative to the root the kernel unpacks into.
    const std::string name = path.front() == '/' ? path.substr(1) : path;
    char header[111];
    std::snprintf(header, sizeof header,
                  "070701%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X", ++ino_, mode, 0U,
                  0U, 1U, 0U, static_cast<unsigned>(data.size()), 0U, 0U, major, minor,
                  static_cast<unsigned>(name.size() + 1), 0U);
    out_.append(header, 110);
    out_ += name;
    out_ += '\0';
    pad();
    out_ += data;
    pad();
  }
  // Fills up to a multiple of 4, counted from the archive's start. For "/init" the header and name
  // take 110 + 5 = 115 bytes, so one is added; the outer % 4 turns a padding of 4 into 0.
  void pad() { out_.append((4 - out_.size() % 4) % 4, '\0'); }

  std::string out_;
  std::set<std::string> dirs_;
  unsigned ino_ = 0;
};

// QEMU creates its sockets some time after the fork, so early attempts may fail. Tries 100 times,
// 50 ms apart, about five seconds, with a new socket each time; the caller owns the descriptor
// returned.
int connectto(const std::string& path) {
  for (int i = 0; i < 100; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("QEMU made no socket " + path);
}

// Reads from fd into buf until it holds end, for up to ms; false when the time ran out.
bool readuntil(int fd, std::string& buf, const std::string& end, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Searches the whole buffer, as the end may be split over two reads. Whatever arrived after it
  // stays in buf.
  while (buf.find(end) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, where the time left decides.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // The other side closing also gives false, before the time is up; buf keeps what had come.
    if (n <= 0) return false;
    buf.append(chunk, static_cast<std::size_t>(n));
  }
  return true;
}

void sleepms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// Pixels are stored row by row, three bytes each, and come back as 0xRRGGBB. With a width of 720,
// (2, 1) starts at byte (720 + 2) * 3 = 2166. Both coordinates count from 0 and must lie within
// the image.
uint32_t Image::at(int x, int y) const {
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  return static_cast<uint32_t>(rgb[i]) << 16 | static_cast<uint32_t>(rgb[i + 1]) << 8 | rgb[i + 2];
}

Guest::Guest(const GuestSetup& setup) : Session("ammotune-vt-") {
  need({{"qemu-system-x86_64", "qemu-system-x86"},
        {"busybox", "busybox-static"},
        {"setfont", "kbd"},
        {"ldd", "libc-bin"}});
  const std::string version = kernelversion();
  if (version.empty()) {
    cannotrun("needs a kernel in /boot (Debian: apt-get install linux-image-amd64)");
  }
  if (::access(("/boot/vmlinuz-" + version).c_str(), R_OK) != 0) {
    cannotrun("needs to read the kernel /boot/vmlinuz-" + version + ", which this user may not");
  }
  for (const std::string& f : kFonts) {
    if (!fs::exists(kFontDir + f + ".psf.gz")) {
      cannotrun("needs the console font " + f + " (Debian: apt-get install console-setup-linux)");
    }
  }
  makedemo();
  const std::string initrd = file("initrd").string();
  writeinitramfs(initrd);
  std::vector<std::string> append = {"console=ttyS0", "console=tty0", "quiet", "loglevel=1"};
  // Not a kernel option but a word for kInit, which looks for it in /proc/cmdline with a space on
  // either side and loads the DRM modules if it is there.
  if (setup.framebuffer) append.emplace_back("ammo.fb");
  append.insert(append.end(), setup.append.begin(), setup.append.end());
  std::string cmdline;
  for (const std::string& a : append) cmdline += (cmdline.empty() ? "" : " ") + a;
  const std::string mon = file("mon").string();
  const std::string ser = file("ser").string();
  // tcg emulates the processor in software, so no KVM is needed. wait=off lets the guest boot
  // before anyone connects, and screendump works without a display.
  std::vector<std::string> argv = {"qemu-system-x86_64",
                                   "-accel",
                                   "tcg",
                                   "-m",
                                   "256",
                                   "-smp",
                                   "1",
                                   "-vga",
                                   "std",
                                   "-kernel",
                                   "/boot/vmlinuz-" + version,
                                   "-initrd",
                                   initrd,
                                   "-append",
                                   cmdline,
                                   "-display",
                                   "none",
                                   "-nic",
                                   "none",
                                   "-no-reboot",
                                   "-serial",
                                   "unix:" + ser + ",server=on,wait=off",
                                   "-monitor",
                                   "unix:" + mon + ",server=on,wait=off"};
  const std::string log = file("qemu.log").string();
  // If the exec fails the child exits with 127; the parent notices only when connectto() gives up
  // on the monitor socket.
  qemu_ = ::fork();
  if (qemu_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test killed (a timeout) takes its guest along
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    std::vector<char*> args = pointers(argv);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  try {
    connect(mon, ser, log);
  } catch (...) {
    stop();  // the destructor of a guest that never was doesn't run
    throw;
  }
}

// The monitor and the serial shell, once the guest has booted.
void Guest::connect(const std::string& mon, const std::string& ser, const std::string& log) {
  monitor_ = connectto(mon);
  serial_ = connectto(ser);
  std::string greeting;
  // Takes the greeting and first prompt off the stream, so that monitor() later stops at the
  // prompt that follows its own command.
  readuntil(monitor_, greeting, "(qemu) ", 10000);
  // The serial shell answers once the guest is up.
  for (int tries = 0;; ++tries) {
    const std::string marker = "__UP" + std::to_string(tries) + "__";
    // The shell drops the '' and prints __UP3__, while a terminal still echoing its input shows
    // __UP''3__. Only a shell that really ran the line can match the marker.
    const std::string ask = "\necho __UP''" + std::to_string(tries) + "__\n";
    if (::write(serial_, ask.data(), ask.size()) < 0) break;
    if (readuntil(serial_, serialbuf_, marker, 2000)) break;
    // Gives up after 62 tries of up to two seconds each, about two minutes, and quotes the last
    // 150 characters of QEMU's log.
    if (tries > 60) {
      std::string said = readfile(log);
      said.erase(0, said.size() > 150 ? said.size() - 150 : 0);
      std::replace(said.begin(), said.end(), '\n', ' ');
      throw std::runtime_error("the guest did not boot; QEMU said: " + said);
    }
  }
  sleepms(300);
  std::string rest;
  readuntil(serial_, rest, "\x01", 200);  // what else the shell said meanwhile
  // The buffer still holds boot messages and answers to earlier tries, which the first sh() would
  // return as its output.
  serialbuf_.clear();
}

Guest::~Guest() {
  stop();
}

// Runs from the destructor and from a constructor that failed midway, so it copes with a monitor,
// serial port or process that isn't there, and resets all three to -1.
void Guest::stop() {
  if (monitor_ >= 0) {
    const std::string quit = "quit\n";
    [[maybe_unused]] const ssize_t n = ::write(monitor_, quit.data(), quit.size());
  }
  if (qemu_ > 0) {
    int status = 0;
    // Leaves QEMU about five seconds to quit. Once this loop has reaped it, the waitpid below
    // returns -1, not 0, so no signal goes to a pid that is no longer ours.
    for (int i = 0; i < 50 && ::waitpid(qemu_, &status, WNOHANG) == 0; ++i) sleepms(100);
    if (::waitpid(qemu_, &status, WNOHANG) == 0) {
      ::kill(qemu_, SIGKILL);
      ::waitpid(qemu_, &status, 0);
    }
  }
  qemu_ = -1;
  if (monitor_ >= 0) ::close(monitor_);
  if (serial_ >= 0) ::close(serial_);
  monitor_ = -1;
  serial_ = -1;
}

void Guest::writeinitramfs(const std::string& path) {
  Cpio c;
  for (const char* d : {"/bin", "/dev", "/proc", "/sys", "/tmp", "/etc", "/root", "/w"}) c.dir(d);
  // The kernel opens /dev/console for init's standard streams before /init has mounted devtmpfs,
  // so the node has to be in the archive.
  c.device("/dev/console", 5, 1);
  c.file("/init", kInit);
  c.file("/etc/inittab", kInittab, 0644);
  c.file("/etc/profile", kProfile, 0644);
  c.file("/etc/tty1", kRunner, 0644);
  // A set, because the programs share libraries such as libc.
  std::set<std::string> libs;
  for (const std::string& program :
       {onpath("busybox"), std::string(AMMOTUNE_BIN), onpath("setfont")}) {
    const std::string name = fs::path(program).filename().string();
    c.file("/bin/" + name, readfile(program));
    for (const std::string& lib : libraries(program)) libs.insert(lib);
  }
  // Stored as a plain file under the path ldd gave, where the guest's loader will look, even if
  // that path is a symlink on the host.
  for (const std::string& lib : libs) c.file(lib, readfile(fs::canonical(lib)));
  // The first entry found is enough, and it goes to the same guest path whichever directory it
  // came from.
  for (const char* d : {"/usr/share/terminfo", "/lib/terminfo", "/etc/terminfo"}) {
    const fs::path entry = fs::path(d) / "l" / "linux";
    if (fs::exists(entry)) {
      c.file("/usr/share/terminfo/l/linux", readfile(entry), 0644);
      break;
    }
  }
  for (const std::string& f : kFonts) {
    std::string font;
    runcommand({"gzip", "-dc", kFontDir + f + ".psf.gz"}, nullptr, &font, nullptr);
    c.file("/usr/share/consolefonts/" + f + ".psf", font, 0644);
  }
  // The same kernelversion() picks the kernel to boot; modules load only into the kernel they were
  // built for.
  const fs::path modules = fs::path("/lib/modules") / kernelversion();
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(modules, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    for (const std::string& m : kModules) {
      // Flattened into /lib/modules, where kInit expects them. The order found here doesn't
      // matter: kInit lists them so that dependencies go first, as insmod doesn't resolve any.
      if (name == m + ".ko") c.file("/lib/modules/" + name, readfile(it->path()), 0644);
    }
  }
  // DOOM.EXE must be in the session's directory by now, or readfile() throws.
  c.file("/w/DOOM.EXE", readfile(file("DOOM.EXE")), 0644);
  std::ofstream out(path, std::ios::binary);
  out << c.finish();
}

// Runs command in the one long-lived serial shell, so a cd or a variable lasts into later calls.
// The exit status isn't reported; a command that outlasts timeoutms throws.
std::string Guest::sh(const std::string& command, int timeoutms) {
  const std::string n = std::to_string(++commands_);
  const std::string marker = "__END" + n + "__";
  // Same quoting trick as in connect(): the seventh call sends __END''7__ and waits for __END7__.
  // The number keeps one call's end from being taken for another's.
  const std::string line = command + "\necho __END''" + n + "__\n";
  if (::write(serial_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    throw std::runtime_error("the serial port is gone");
  }
  if (!readuntil(serial_, serialbuf_, marker, timeoutms)) {
    const std::size_t tail = serialbuf_.size() > 100 ? serialbuf_.size() - 100 : 0;
    throw std::runtime_error("no answer to " + command.substr(0, 60) +
                             "; last seen: " + serialbuf_.substr(tail));
  }
  std::string out = serialbuf_.substr(0, serialbuf_.find(marker));
  // Cuts through the marker but not the newline echo printed after it. That one heads the next
  // answer, which is why leading newlines are stripped below.
  serialbuf_.erase(0, serialbuf_.find(marker) + marker.size());
  std::erase(out, '\r');
  while (!out.empty() && (out.front() == '\n')) out.erase(0, 1);
  while (!out.empty() && (out.back() == '\n')) out.pop_back();
  return out;
}

void Guest::start(const std::string& command) {
  // The old status goes first, or done() would report the previous command. The rename shows the
  // tty1 loop a complete file only. This returns without waiting for the command to begin.
  sh("rm -f /tmp/rc; printf '%s\\n' " + quoted(command) + " > /tmp/go.new; mv /tmp/go.new /tmp/go");
}

bool Guest::done() {
  return !sh("cat /tmp/rc 2>/dev/null").empty();
}

int Guest::status() {
  // Waits at least 20 seconds for a command that is still running, then gives -1.
  for (int i = 0; i < 100 && !done(); ++i) sleepms(200);
  const std::string rc = sh("cat /tmp/rc 2>/dev/null");
  return rc.empty() ? -1 : std::stoi(rc);
}

// The text returned runs through the next prompt, which is included. Without one, what came within
// ten seconds is returned.
std::string Guest::monitor(const std::string& command) {
  const std::string line = command + "\n";
  if (::write(monitor_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    throw std::runtime_error("the monitor is gone");
  }
  std::string got;
  readuntil(monitor_, got, "(qemu) ", 10000);
  return got;
}

void Guest::key(const std::string& name) {
  monitor("sendkey " + name);
  // sendkey holds a key for 100 ms by default; the pause lets it be released before the next one.
  sleepms(150);
}

void Guest::keys(const std::vector<std::string>& names) {
  for (const std::string& k : names) key(k);
}

Image Guest::screen() {
  const std::string path = file("shot" + std::to_string(++shots_) + ".ppm").string();
  monitor("screendump " + path);
  const std::string data = readfile(path);
  // AMMOTUNE_VT_SHOTS=folder keeps the screens, to look at.
  if (const char* keep = std::getenv("AMMOTUNE_VT_SHOTS"); keep != nullptr && *keep != '\0') {
    // Needs a running test, as current_test_info() is null outside one.
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::copy_file(path, fs::path(keep) / (name + "-" + std::to_string(shots_) + ".ppm"),
                  fs::copy_options::overwrite_existing);
  }
  fs::remove(path);
  Image img;
  std::istringstream in(data);
  std::string magic;
  int maxval = 0;
  in >> magic >> img.width >> img.height >> maxval;
  // Exactly one whitespace byte separates the header from the pixels. It can't be skipped with >>,
  // as the first pixel bytes may look like whitespace too.
  in.get();
  if (magic != "P6" || maxval != 255) throw std::runtime_error("not a screendump: " + path);
  // The stream reads a copy of data, so its position is an offset into data: 15 after "P6\n720
  // 400\n255\n".
  img.rgb.assign(data.begin() + in.tellg(), data.end());
  // Makes the size match the header, so that at() stays in range for every pixel; missing bytes
  // become 0.
  img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
  return img;
}

// Takes at least one screen, whatever ms is, and returns the last one whether ok accepted it or
// the time ran out, so the caller has to check it again.
Image Guest::waitscreen(const std::function<bool(const Image&)>& ok, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    Image img = screen();
    if (ok(img) || std::chrono::steady_clock::now() > until) return img;
    sleepms(300);
  }
}

// Rows first, then columns, as stty prints them: "25 80" gives {25, 80}. Output that isn't numbers
// leaves zeros.
std::pair<int, int> Guest::size() {
  std::istringstream in(sh("stty -F /dev/tty1 size"));
  std::pair<int, int> rc{0, 0};
  in >> rc.first >> rc.second;
  return rc;
}

// The font is binary and wouldn't pass through the text of the serial shell, so its checksum line
// stands for it; compare two results for equality.
std::string Guest::font() {
  return sh("setfont -C /dev/tty1 -O /tmp/font >/dev/null 2>&1; md5sum < /tmp/font");
}

}  // namespace e2e
