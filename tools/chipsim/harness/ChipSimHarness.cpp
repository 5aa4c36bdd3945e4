/*
 * Runs the chip simulator as a child process in a temporary folder of its own and lets tests
 * question and watch it. ChipSim's constructor returns only once the simulator has made its link
 * and answered over its control socket, so later calls can count on both. Live questions go
 * through request(), which throws after stop(), while the transcript readers go on working from
 * the file until the destructor removes the folder. Event times are seconds on the transcript's
 * clock, and fileTime() brings a file's modification time onto that clock. SerialEnd is an
 * independent raw port end whose reads are bounded by a deadline.
 */
#include "ChipSimHarness.h"

#include "PtySpeed.h"
#include "Quote.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace chipsim {

namespace {

using Clock = std::chrono::steady_clock;

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One request line, one answer; empty when nobody listens. `unheard` tells that the chip
// closed the connection before the line came.
std::string askOnce(const std::string& path, const std::string& line, bool* unheard)
{
    *unheard = false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The zeroed address and the "- 1" keep the path terminated. A longer path would be cut and
    // name another socket, which is why the constructor limits the folder's length.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    std::string out;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        // Bounds each single read, so a simulator that hangs cannot block the test for good.
        timeval tv{kHangMs / 1000, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string msg = line + "\n";
        // MSG_NOSIGNAL turns a connection already closed by the chip into a failed send; without
        // it SIGPIPE could end the whole test program.
        if (::send(fd, msg.data(), msg.size(), MSG_NOSIGNAL) == ssize_t(msg.size())) {
            // The answer has no length or end mark: it is complete when the other side closes the
            // connection.
            char buf[4096];
            ssize_t n;
            while ((n = ::read(fd, buf, sizeof buf)) > 0)
                out.append(buf, size_t(n));
        }
        // The chip gives up on a connection whose line has not come within a second.
        *unheard = out.empty() || out == "error bad request: \n";
    }
    ::close(fd);
    return out;
}

// A starved test may write its line after the chip has given up on the connection: asks
// again until the chip hears it.
std::string askSocket(const std::string& path, const std::string& line)
{
    // Only an unheard line is repeated. A failed connect leaves `unheard` false and returns empty
    // at once, so the constructor's loop can check in between whether the child has died.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kHangMs);
    bool unheard = false;
    std::string out;
    do
        out = askOnce(path, line, &unheard);
    while (unheard && Clock::now() < deadline);
    return out;
}

// Seconds of a transcript line: its first field.
double lineTime(const std::string& line)
{
    return std::strtod(line.c_str(), nullptr);
}

// A double holds present-day epoch seconds to under a microsecond, enough for the millisecond
// differences taken from them.
double seconds(const timespec& t)
{
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The folder where serial-port lock files go, named "LCK.." and the port's path with '/' as '_'.
const char* const kLockFolder = "/var/lock";

// True when the lock file's first line names a process that no longer exists.
bool lockIsStale(const std::string& path)
{
    std::ifstream in(path);
    // A file without a positive number counts as not stale. Zero and negative values must not
    // reach kill(), where they stand for process groups.
    long pid = 0;
    if (!(in >> pid) || pid <= 0)
        return false;
    // Signal 0 only tests for existence. A process of another user gives EPERM and is alive, so
    // only ESRCH makes the lock stale.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// "/dev/pts/5" becomes "LCK..pts_5"; a path outside /dev keeps its leading slash as '_', so
// "/tmp/x/ttySIM" becomes "LCK.._tmp_x_ttySIM".
std::string lockName(std::string port)
{
    if (port.rfind("/dev/", 0) == 0)
        port.erase(0, 5);
    for (char& c : port)
        if (c == '/')
            c = '_';
    return "LCK.." + port;
}

} // namespace

ChipSim::ChipSim(const std::vector<std::string>& options)
{
    const char* tmp = std::getenv("TMPDIR");
    // The socket path must fit into sun_path (108 bytes on Linux): at most 59 characters of
    // TMPDIR, 15 of "/chipsim-XXXXXX" and 8 of "/control" make 82. A longer TMPDIR falls back to
    // /tmp.
    std::string pattern = std::string(tmp && *tmp && std::strlen(tmp) < 60 ? tmp : "/tmp") + "/chipsim-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        throw std::runtime_error("chipsim harness: cannot create a temporary folder");
    folder_ = buf.data();
    link_ = folder_ + "/ttySIM";
    control_ = folder_ + "/control";
    transcriptPath_ = folder_ + "/transcript.txt";
    std::string logPath = folder_ + "/chipsim.log";

    std::vector<std::string> args = {CHIPSIM_BIN, "--link", link_, "--control", control_, "--transcript", transcriptPath_};
    args.insert(args.end(), options.begin(), options.end());
    // These pointers lead into the strings of `args`, so `args` must not change from here until
    // execv.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Taken before the fork, so the child can tell whether its parent died before prctl took
    // effect; the death signal would then never come.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("chipsim harness: fork failed");
    if (pid_ == 0) {
        // A test run that dies must not leave simulators behind.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
        int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }

    auto deadline = Clock::now() + std::chrono::milliseconds(kHangMs);
    while (true) {
        int status;
        // The child ended during start-up and is now reaped, so its pid must not be used again.
        // The log is read before the folder goes, since it holds the reason to report.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            std::string log = readFile(logPath);
            std::filesystem::remove_all(folder_);
            std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                : "signal " + std::to_string(WTERMSIG(status));
            throw std::runtime_error("chipsim did not start (" + how + "): " + log);
        }
        std::error_code ec;
        // Both are needed: tools open the link, and the harness talks to the socket. The error
        // code keeps a link that is not there yet from throwing.
        if (std::filesystem::is_symlink(link_, ec) && !askSocket(control_, "state").empty())
            break;
        // The destructor does not run when a constructor throws, so the child and the folder are
        // cleared away here.
        if (Clock::now() > deadline) {
            stop();
            std::filesystem::remove_all(folder_);
            throw std::runtime_error("chipsim did not answer within " + std::to_string(kHangMs / 1000) + " s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

ChipSim::~ChipSim()
{
    // Must come before the folder is removed, because stop() reads the transcript to find stale
    // locks. With CHIPSIM_KEEP set, the folder stays for inspection.
    stop();
    std::error_code ec;
    if (!std::getenv("CHIPSIM_KEEP"))
        std::filesystem::remove_all(folder_, ec);
}

// Returns the exit status, or 128 plus the signal number, so 137 after a SIGKILL. Further calls
// return the stored value without signalling anything.
int ChipSim::stop()
{
    if (pid_ <= 0)
        return status_;
    ::kill(pid_, SIGTERM);
    // A loaded machine may take long to schedule the dump at exit; only a hang takes this long.
    auto deadline = Clock::now() + std::chrono::milliseconds(kHangMs);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
        if (Clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The system may give a reaped pid to another process, so it is forgotten before anything
    // could signal it again.
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    removeStaleLocks();
    return status_;
}

// A tool that was killed leaves its lock on the port behind. The link may be opened by any
// path that leads to it, and each pty the chip had by its device path.
void ChipSim::removeStaleLocks() const
{
    std::vector<std::string> names;
    std::istringstream in(readFile(transcriptPath_));
    for (std::string line; std::getline(in, line);) {
        // After either mark, the rest of the line is taken as a device path.
        for (const char* mark : {" -> ", " ! new pty "}) {
            const size_t at = line.find(mark);
            if (at != std::string::npos)
                names.push_back(lockName(line.substr(at + std::strlen(mark))));
        }
    }
    // Without "LCK..", the name also matches locks taken through a longer path:
    // "/dev/../tmp/x/ttySIM" gives "LCK...._tmp_x_ttySIM", which ends in "_tmp_x_ttySIM".
    const std::string linkSuffix = lockName(link_).substr(5);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(kLockFolder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("LCK..", 0) != 0)
            continue;
        const bool ours = std::find(names.begin(), names.end(), name) != names.end()
                          || (name.size() >= linkSuffix.size()
                              && name.compare(name.size() - linkSuffix.size(), linkSuffix.size(), linkSuffix) == 0);
        // A pty number can be in use again by another program, so a matching name is not enough:
        // the lock's owner must be gone too.
        if (ours && lockIsStale(entry.path().string()))
            std::filesystem::remove(entry.path(), ec);
    }
}

// Throws when the chip is stopped, does not answer or answers with "error", so callers need not
// check. One closing line end is taken off.
std::string ChipSim::request(const std::string& line) const
{
    if (pid_ <= 0)
        throw std::runtime_error("chipsim is not running");
    std::string answer = askSocket(control_, line);
    if (answer.empty() || answer.rfind("error", 0) == 0)
        throw std::runtime_error("chipsim request \"" + line + "\" failed: " + answer);
    if (answer.back() == '\n')
        answer.pop_back();
    return answer;
}

std::string ChipSim::state(const std::string& key) const
{
    std::istringstream in(request("state"));
    std::string item;
    // The '=' is part of the match, so a key that merely begins another key does not hit: "baud"
    // finds "baud=115200" and returns "115200".
    while (in >> item)
        if (item.rfind(key + "=", 0) == 0)
            return item.substr(key.size() + 1);
    throw std::runtime_error("chipsim state has no " + key);
}

std::vector<uint8_t> ChipSim::flash(uint32_t address, size_t length) const
{
    char buf[64];
    // Both numbers go out in hex: flash(0x9000, 256) sends "flash 9000 100". The result's size
    // follows the answer, not `length`.
    std::snprintf(buf, sizeof buf, "flash %x %zx", unsigned(address), length);
    std::string hex = request(buf);
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

uint32_t ChipSim::word(uint32_t address) const
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "word %x", unsigned(address));
    return uint32_t(std::strtoul(request(buf).c_str(), nullptr, 16));
}

uint32_t ChipSim::reg(uint32_t address) const
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "reg %x", unsigned(address));
    return uint32_t(std::strtoul(request(buf).c_str(), nullptr, 16));
}

uint32_t ChipSim::baud() const { return uint32_t(std::strtoul(state("baud").c_str(), nullptr, 10)); }

uint32_t ChipSim::lineBaud() const { return uint32_t(std::strtoul(state("line").c_str(), nullptr, 10)); }

int ChipSim::model() const { return std::atoi(state("model").c_str()); }

// The answer is dropped, but a rule answered with an error still throws in request().
void ChipSim::addFault(const std::string& rule) const { request("fault " + rule); }

void ChipSim::hci(const std::string& line) const { request("hci " + line); }

void ChipSim::dump(const std::string& path, bool raw) const { request("dump " + path + (raw ? " raw" : " hex")); }

std::string ChipSim::transcript() const
{
    // A stopped chip would make request() throw; its file is then read as it stands.
    if (pid_ > 0)
        request("sync");
    return readFile(transcriptPath_);
}

// Times come in transcript order, and an event exactly at `since` counts.
std::vector<double> ChipSim::eventTimes(const std::string& text, double since) const
{
    std::vector<double> times;
    std::istringstream in(transcript());
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos && lineTime(line) >= since)
            times.push_back(lineTime(line));
    return times;
}

double ChipSim::eventTime(const std::string& text, double since) const
{
    const std::vector<double> times = eventTimes(text, since);
    return times.empty() ? -1 : times.front();
}

double ChipSim::now() const { return std::strtod(request("clock").c_str(), nullptr); }

// Returns -1 when the file does not exist. The file's time is taken before the sync, so a later
// write to it does not change the result.
double ChipSim::fileTime(const std::string& path) const
{
    struct stat file;
    if (::stat(path.c_str(), &file) != 0)
        return -1;
    if (pid_ > 0)
        request("sync");
    // Read between two looks at the transcript that agree, so that its last line is the one
    // its modification time belongs to; the chip writes a line only now and then.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        struct stat before, after;
        if (::stat(transcriptPath_.c_str(), &before) != 0)
            break;
        const std::string text = readFile(transcriptPath_);
        if (::stat(transcriptPath_.c_str(), &after) != 0)
            break;
        // Tries again unless the last line is complete, the text has the size on disk and neither
        // size nor time moved during the read; otherwise the last line and the modification time
        // could belong to different writes.
        if (text.empty() || text.back() != '\n' || off_t(text.size()) != after.st_size
            || before.st_size != after.st_size || seconds(before.st_mtim) != seconds(after.st_mtim))
            continue;
        // Starting at size - 2 skips the final line end and finds the one before the last line;
        // with a single line there is none, and the text is taken from 0.
        const size_t previousEnd = text.rfind('\n', text.size() - 2);
        const double lastLine = lineTime(text.substr(previousEnd == std::string::npos ? 0 : previousEnd + 1));
        // The wall-clock time of the chip's zero. A last line at 12.5 s written at 1000.5 puts
        // zero at 988, so a file changed at 1001.25 is at 13.25 s.
        const double chipZero = seconds(after.st_mtim) - lastLine;
        return seconds(file.st_mtim) - chipZero;
    }
    throw std::runtime_error("chipsim harness: the transcript did not hold still");
}

// The last release counts, as a tool may open and close the port several times; eventTime() would
// give the first. Returns -1 when there was none.
double ChipSim::releasedAt(double since) const
{
    const std::vector<double> times = eventTimes(" ! tool closed the port", since);
    return times.empty() ? -1 : times.back();
}

std::vector<std::string> ChipSim::commands() const
{
    std::vector<std::string> out;
    std::istringstream in(transcript());
    std::string line;
    while (std::getline(in, line)) {
        size_t p = line.find(" < ");
        if (p == std::string::npos)
            continue;
        std::string text = line.substr(p + 3);
        // The size check keeps a lone quote from passing as both the opening and the closing one.
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
            out.push_back(unquoteBytes(text.substr(1, text.size() - 2)));
        else
            out.push_back(text);
    }
    return out;
}

SerialEnd::SerialEnd(const std::string& path, uint32_t baud)
{
    // Non-blocking, so that waiting happens in poll(), where it can be bounded; O_NOCTTY keeps the
    // port from becoming the test's controlling terminal.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    setBaud(baud);
}

SerialEnd::~SerialEnd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void SerialEnd::setBaud(uint32_t baud)
{
    if (!setPtyRaw(fd_, baud))
        throw std::runtime_error("cannot set the line to " + std::to_string(baud));
}

void SerialEnd::write(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            // The line may take only part of the bytes, so the next round goes on after those
            // already written.
            done += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            throw std::runtime_error(std::string("write failed: ") + std::strerror(errno));
        }
    }
}

// Returns all that was read, including bytes after the marker. A time-out does not throw: the
// caller has to look for the marker in the result.
std::string SerialEnd::readUntil(const std::string& marker, int timeoutMs)
{
    std::string out;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Searching the whole text finds a marker split over two reads. An empty marker never ends the
    // loop, which is how readFor() reads for its full time.
    while (marker.empty() || out.find(marker) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0)
            continue;
        // After a hang-up, bytes still waiting are read first; the loop ends once none are left.
        if (p.revents & POLLHUP && !(p.revents & POLLIN))
            break;
        char buf[4096];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0)
            out.append(buf, size_t(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return out;
}

std::string SerialEnd::readFor(int ms) { return readUntil("", ms); }

// Input is not cleared beforehand, so bytes already waiting lead the result, and an old marker
// among them ends the read early.
std::string SerialEnd::exchange(const std::string& command, const std::string& marker, int timeoutMs)
{
    write(command);
    return readUntil(marker, timeoutMs);
}

} // namespace chipsim

namespace chipsim {

std::string ChipSim::received() const
{
    std::string out;
    for (const std::string& unit : commands())
        out += unit;
    return out;
}

void ChipSim::setMode(const std::string& mode) const
{
    request("mode " + mode);
}

// Hex keeps line ends and zero bytes out of the one-line request: "OK\n" goes as "send 4f4b0a".
void ChipSim::send(const std::string& bytes) const
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Unsigned, since a negative char above 0x7f would index outside `digits`.
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    request("send " + hex);
}

} // namespace chipsim
