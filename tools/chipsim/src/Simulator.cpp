/*
 * Runs one poll loop that plays a chip behind a pty. Bytes read from the port wait in inbox_ until
 * their wire time has passed, then go to the HCI chip, a talker or the boot loader. Answers pass
 * through schedule into outbox_, and sendDue writes them when their time comes. Open and close
 * notes from inotify, or POLLHUP without them, end a session and clear both queues. Control
 * requests are answered in the same loop, after settle has caught up with the tool's input.
 */
#include "Simulator.h"

#include "PtySpeed.h"
#include "Quote.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace chipsim {

namespace {

// Carries signals into the poll loop: onSignal writes a byte and run reads it.
int gSignalPipe[2] = {-1, -1};

// Does no more than an async-signal-safe write and puts errno back, so the code it interrupted
// still sees its own error. The letter 'd' asks for a dump and 'q' for the end.
void onSignal(int sig)
{
    int saved = errno;
    char c = sig == SIGUSR1 ? 'd' : 'q';
    ssize_t ignored = ::write(gSignalPipe[1], &c, 1);
    (void)ignored;
    errno = saved;
}

// Bytes a chip produces at the wrong rate: no '#', no ':'.
const std::string kNoise = "\xf8\x80\xfe\x1e\xe0\x98";
const std::string kGarbage = "\xa5\x5a?~";

std::chrono::steady_clock::duration millis(double ms)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double, std::milli>(ms));
}

// Goes on after partial writes. A full descriptor is waited for in steps of 10 ms, at most 199
// times over the whole call, so a reader that stops reading holds the loop for about two seconds.
// False can mean that part of the bytes went out.
bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    int spins = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && ++spins < 200) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
            continue;
        }
        return false;
    }
    return true;
}

} // namespace

Simulator::Simulator(Options options)
    : options_(std::move(options)), boot_(options_.model, memory_, options_.timing), port_(options_.link),
      baud_(options_.baud)
{
    for (const FaultRule& r : options_.faults)
        faults_.add(r);
    hciOn_ = options_.hci;
    for (const auto& [addr, bytes] : options_.preload)
        memory_.program(addr, bytes.data(), bytes.size());
    // For "boot" this gives null, and a null talk_ leaves the answering to boot_.
    talk_ = makeTalker(options_.mode, options_.talk);
}

Simulator::~Simulator()
{
    if (transcript_)
        std::fclose(transcript_);
    if (inotifyFd_ >= 0)
        ::close(inotifyFd_);
    if (controlFd_ >= 0) {
        ::close(controlFd_);
        ::unlink(options_.control.c_str());
    }
}

void Simulator::log(char direction, const std::string& text)
{
    if (!transcript_)
        return;
    std::fprintf(transcript_, "%.6f %c %s\n", clockSeconds(), direction, text.c_str());
    // Flushed line by line, so the transcript can be followed while the simulator runs.
    std::fflush(transcript_);
}

// Run calls this once before its loop. The port opens before the watch is placed, because the
// watch needs the slave's path. A failing inotify is no error here: watch_ stays negative and the
// loop falls back to looking for POLLHUP.
bool Simulator::start(std::string* error)
{
    started_ = Clock::now();
    if (!options_.transcript.empty()) {
        transcript_ = std::fopen(options_.transcript.c_str(), "w");
        if (!transcript_) {
            *error = "cannot write " + options_.transcript;
            return false;
        }
    }
    if (!port_.open(baud_, error))
        return false;
    inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    watchSlave();
    if (!options_.control.empty()) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The path needs room for its closing NUL, hence >= and not >.
        if (options_.control.size() >= sizeof addr.sun_path) {
            *error = "control path too long: " + options_.control;
            return false;
        }
        std::strcpy(addr.sun_path, options_.control.c_str());
        ::unlink(options_.control.c_str());
        controlFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (controlFd_ < 0 || ::bind(controlFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
            || ::listen(controlFd_, 4) != 0) {
            *error = "cannot listen on " + options_.control + ": " + std::strerror(errno);
            return false;
        }
    }
    log('!', std::string("start model ") + (options_.model == ChipModel::First ? "3412" : "3402") + " baud "
                 + std::to_string(baud_) + " link " + options_.link + " -> " + port_.slavePath());
    // All four timelines start at the present, so the first quiet gap and the first wire times are
    // counted from here.
    lastInput_ = rxFree_ = txFree_ = lastOut_ = Clock::now();
    return true;
}

int Simulator::run()
{
    std::string error;
    // Made before the handlers are installed, so onSignal has a pipe to write to. Non-blocking, so
    // the loop can read it until empty and a full pipe cannot stall the handler.
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "chipsim: %s\n", std::strerror(errno));
        return 1;
    }
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1})
        ::sigaction(sig, &sa, nullptr);
    // A control client that leaves before its answer then gives a failed write instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    if (!start(&error)) {
        std::fprintf(stderr, "chipsim: %s\n", error.c_str());
        return 1;
    }

    bool stop = false;
    while (!stop) {
        Time now = Clock::now();
        // Streamed bytes are queued first, so sendDue can write them in the same pass. What
        // feedReady queues goes out in a later pass; if it is due already, the timeout below
        // becomes zero.
        talkProduce(now);
        sendDue(now);
        feedReady(now);
        // Some input is ended only by silence. Once gapMs has passed since the last chunk and
        // nothing is still on the wire, drain tells boot_ that the line is quiet.
        Time gapEnd = lastInput_ + millis(options_.gapMs);
        if (inbox_.empty() && boot_.hasPending() && now >= gapEnd)
            drain(true, now);

        // Sleeps a second at most; whatever is due earlier pulls the deadline forward.
        Time deadline = now + std::chrono::seconds(1);
        if (!outbox_.empty())
            deadline = std::min(deadline, outbox_.front().at);
        if (talk_ && talk_->nextDue())
            deadline = std::min(deadline, *talk_->nextDue());
        if (!inbox_.empty())
            deadline = std::min(deadline, inbox_.front().ready);
        else if (boot_.hasPending())
            deadline = std::min(deadline, gapEnd);
        // Without open notes a closed tool end can only be watched by polling it now and then.
        if (hungUp_ && watch_ < 0)
            deadline = std::min(deadline, now + std::chrono::milliseconds(2));
        auto wait = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
        // Rounded up to whole milliseconds: 1500 us waits 2 ms. Rounding down would wake the loop
        // too early and spin it with zero timeouts until the moment came.
        int timeout = wait <= 0 ? 0 : int((wait + 999) / 1000);

        // Poll skips negative descriptors, so a missing control socket or inotify needs no special
        // case. The port must stay last, because a count of 3 leaves it out.
        pollfd fds[4] = {{gSignalPipe[0], POLLIN, 0}, {controlFd_, POLLIN, 0}, {inotifyFd_, POLLIN, 0},
                         {port_.fd(), POLLIN, 0}};
        // A closed tool end reports POLLHUP without pause; look at it on the timer instead.
        nfds_t count = hungUp_ ? 3 : 4;
        int n = ::poll(fds, count, timeout);
        // After EINTR the revents are still zero, so this pass does nothing more and the next one
        // finds the signal's byte in the pipe.
        if (n < 0 && errno != EINTR)
            break;
        now = Clock::now();
        if (fds[0].revents & POLLIN) {
            char c;
            while (::read(gSignalPipe[0], &c, 1) == 1) {
                if (c == 'q')
                    stop = true;
                else if (!options_.dump.empty())
                    dump(options_.dump, options_.dumpRaw);
            }
        }
        // Notes are handled before the port is read. An open note clears inbox_, so reading first
        // would throw away the first bytes of the tool that has just opened the port.
        if (fds[2].revents & POLLIN)
            readOpenClose();
        if ((hungUp_ && watch_ < 0) || (fds[3].revents & (POLLIN | POLLHUP | POLLERR)))
            checkLine(now);
        if (controlFd_ >= 0 && (fds[1].revents & POLLIN))
            serveControl();
    }
    log('!', "stop");
    if (!options_.dump.empty())
        dump(options_.dump, options_.dumpRaw);
    port_.unpublish();
    port_.close();
    return 0;
}

// Replaces the watch on the former slave by one on the present slave. To keep the old watch alive,
// hangUp sets watch_ to -1 before calling this.
void Simulator::watchSlave()
{
    if (inotifyFd_ < 0)
        return;
    if (watch_ >= 0)
        ::inotify_rm_watch(inotifyFd_, watch_);
    watch_ = ::inotify_add_watch(inotifyFd_, port_.slavePath().c_str(), IN_OPEN | IN_CLOSE);
}

// Reads notes until the non-blocking descriptor is empty. Those for the present slave start
// sessions; those for ptys that were hung up earlier are just logged.
void Simulator::readOpenClose()
{
    alignas(inotify_event) char buf[4096];
    ssize_t n;
    while ((n = ::read(inotifyFd_, buf, sizeof buf)) > 0) {
        for (char* p = buf; p < buf + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            const auto held = std::find(hungUpWatches_.begin(), hungUpWatches_.end(), e->wd);
            if (e->wd == watch_ && (e->mask & IN_OPEN)) {
                // Puts the port back into the poll set.
                hungUp_ = false;
                newSession("tool opened the port");
            }
            else if (e->wd == watch_ && (e->mask & IN_CLOSE))
                newSession("tool closed the port");
            else if (held != hungUpWatches_.end() && (e->mask & IN_CLOSE))
                log('!', "tool closed the port"); // its session ended with the hang-up
            // The kernel sends IN_IGNORED as the last note of a watch, so its number can be
            // forgotten now.
            if (held != hungUpWatches_.end() && (e->mask & IN_IGNORED))
                hungUpWatches_.erase(held);
            // Records vary in length: each header is followed by len bytes of name.
            p += sizeof(inotify_event) + e->len;
        }
    }
}

// Drops all half-done input and unsent output, so nothing of one session reaches the next. The
// rate, the memory, the HCI switch and the talking mode stay as they are.
void Simulator::newSession(const char* why)
{
    log('!', why);
    boot_.reset();
    if (talk_)
        talk_ = makeTalker(talk_->name(), options_.talk); // a stream starts again, a half word is dropped
    hci_ = HciChip(); // a half packet is dropped
    inbox_.clear();
    outbox_.clear();
    heldTail_.clear();
}

void Simulator::checkLine(Time now)
{
    pollfd p{port_.fd(), POLLIN, 0};
    ::poll(&p, 1, 0);
    // POLLHUP together with POLLIN means that the tool has closed but left bytes behind. They are
    // read first, and the line counts as hung up only when nothing is left.
    hungUp_ = (p.revents & POLLHUP) && !(p.revents & POLLIN);
    if (hungUp_) {
        // Without open/close notes this is the only sign of a closed port.
        if (watch_ < 0)
            newSession("tool closed the port");
        return;
    }
    if (p.revents & POLLIN)
        readPort(now);
}

// Takes one read's worth of bytes, checks that the tool's rate matches the chip's and queues them
// with the time at which they would have arrived.
void Simulator::readPort(Time now)
{
    char buf[65536];
    ssize_t n = ::read(port_.fd(), buf, sizeof buf);
    if (n <= 0)
        return;
    std::string bytes(buf, size_t(n));
    // A tool that opened its end without raw settings would get our replies echoed back.
    if (ptyCooked(port_.fd()))
        setPtyRaw(port_.fd(), ptyBaud(port_.fd()));
    uint32_t lineBaud = ptyBaud(port_.fd());
    // Bytes at another rate never reach inbox_.
    if (lineBaud != baud_) {
        log('!', "not understood at " + std::to_string(lineBaud) + " (chip at " + std::to_string(baud_) + "): "
                     + std::to_string(n) + " bytes");
        // The noise is no longer than the input: two bytes in give two back, and a long run gives
        // the whole of kNoise once.
        if (options_.noise)
            schedule(kNoise.substr(0, std::min<size_t>(kNoise.size(), size_t(n))), now, 0);
        return;
    }
    Time ready = now;
    // Chunks follow each other on the wire, so a new one starts when the one before has ended.
    // With ten bit times a byte, 1152 bytes at 115200 baud take 100 ms.
    if (options_.wire) {
        rxFree_ = std::max(rxFree_, now) + millis(1000.0 * byteSeconds() * double(n));
        ready = rxFree_;
    }
    inbox_.push_back({std::move(bytes), ready});
}

// Handles each command before asking for the next. With quiet set, boot_ is told that the gap
// after the last byte has passed.
void Simulator::drain(bool quiet, Time now)
{
    while (!hungUp_) {
        auto command = boot_.next(quiet);
        if (!command)
            break;
        handle(*command, now);
    }
}

// Logs one command, counts it against the fault rules, executes it and schedules the answer. A
// hang-up or error fault returns before execute, so the command has no effect on the chip; the
// other faults let it run and change just its answer or the timing.
void Simulator::handle(const Command& c, Time now)
{
    if (c.word == "image") {
        uint32_t sum = 0;
        for (unsigned char b : c.raw)
            sum += b;
        char buf[64];
        std::snprintf(buf, sizeof buf, "image %zu bytes sum %08x", c.raw.size(), unsigned(sum));
        log('<', buf);
    } else {
        log('<', quoteBytes(c.raw));
    }
    // Input without a command word is counted as "?", so a fault rule can name it too.
    std::string word = c.word.empty() ? "?" : c.word;
    uint32_t occurrence = 0;
    const FaultRule* fault = faults_.fire(word, &occurrence);
    if (fault)
        log('!', "fault " + word + " #" + std::to_string(occurrence) + " " + faultKindName(fault->kind));

    if (fault && fault->kind == FaultKind::HangUp) {
        hangUp();
        return;
    }
    // The rest of a cut reply goes out with this unit's answer, so the two halves are
    // apart by the tool's own turn, whatever the machine's load.
    std::string tail;
    // The swap also empties heldTail_, so the tail is sent once and a cut below can store a new
    // one.
    tail.swap(heldTail_);
    if (fault && fault->kind == FaultKind::Error) {
        boot_.abandon();
        schedule(tail + "#ER>>:", now, 0);
        return;
    }
    Outcome o = boot_.execute(c);
    std::string reply = o.reply;
    Time at = now + millis(o.busyMs);
    if (fault) {
        switch (fault->kind) {
        case FaultKind::Silent: reply.clear(); break;
        case FaultKind::Late: at += millis(fault->ms); break;
        case FaultKind::Garbage: reply = kGarbage + reply; break;
        case FaultKind::Nul: reply = std::string(1, '\0') + reply; break;
        case FaultKind::BadSum: reply = skewChecksumReply(reply); break;
        case FaultKind::Mismatch: reply = mismatchReadReply(reply); break;
        case FaultKind::Reply: reply = fault->text; break;
        case FaultKind::Split: {
            size_t half = reply.size() / 2;
            // A 5-byte reply goes out as 2 bytes and then 3. The pause travels with the first half
            // as holdMs, and the tail is cleared because it has left with that half.
            schedule(tail + reply.substr(0, half), at, 0, fault->ms);
            tail.clear();
            reply = reply.substr(half);
            break;
        }
        case FaultKind::Cut: {
            size_t half = reply.size() / 2;
            // Of a 5-byte reply 2 bytes go out now and 3 wait for the next command.
            heldTail_ = reply.substr(half);
            reply.resize(half);
            break;
        }
        default: break;
        }
    }
    // Scheduled even when empty, because the entry may carry a new rate: a silenced reply still
    // switches the baud.
    schedule(tail + reply, at, o.newBaud);
}

void Simulator::schedule(std::string reply, Time at, uint32_t newBaud, double holdMs)
{
    // Replies leave in order: a late one holds back those after it.
    at = std::max(at, lastOut_);
    if (options_.wire && !reply.empty()) {
        // The entry is due when its last byte would have left the wire: 12 bytes at 9600 baud add
        // 12.5 ms. Sending has its own timeline beside rxFree_, so the two directions do not delay
        // each other.
        txFree_ = std::max(txFree_, at) + millis(1000.0 * byteSeconds() * double(reply.size()));
        at = txFree_;
    }
    lastOut_ = at;
    outbox_.push_back({std::move(reply), at, newBaud, holdMs});
}

// Writes the entries that are due, in queue order. With the tool's end closed the bytes are
// dropped, but a rate change is still carried out.
void Simulator::sendDue(Time now)
{
    while (!outbox_.empty() && outbox_.front().at <= now) {
        Out out = std::move(outbox_.front());
        // Popped before the write, so front() below is the entry that follows.
        outbox_.pop_front();
        if (!out.bytes.empty() && !hungUp_) {
            if (writeAll(port_.fd(), out.bytes))
                log('>', out.quiet ? "stream " + std::to_string(out.bytes.size()) + " bytes" : quoteBytes(out.bytes));
            else
                log('!', "reply lost: " + quoteBytes(out.bytes));
        }
        if (out.holdMs > 0 && !outbox_.empty()) {
            // Counted from a fresh clock reading after the write, so a slow write does not eat
            // into the pause. Raising lastOut_ as well keeps later replies behind the delayed one.
            Time hold = Clock::now() + millis(out.holdMs);
            outbox_.front().at = std::max(outbox_.front().at, hold);
            lastOut_ = std::max(lastOut_, outbox_.front().at);
        }
        // The rate changes after the answer has gone, so the tool still reads that answer at the
        // old rate.
        if (out.newBaud) {
            baud_ = out.newBaud;
            boot_.reset();
            log('!', "baud " + std::to_string(baud_));
        }
    }
}

// Replaces the pty under the tool: queues and half input go first, then the port opens anew at the
// present rate. If that fails, the old watch stays in place.
void Simulator::hangUp()
{
    log('!', "hang-up");
    inbox_.clear();
    outbox_.clear();
    heldTail_.clear();
    boot_.reset();
    std::string error;
    if (!port_.open(baud_, &error)) {
        log('!', "cannot reopen: " + error);
        return;
    }
    // The tool's end outlives its pty: its close, whenever it comes, still shows on the old slave.
    if (watch_ >= 0)
        hungUpWatches_.push_back(watch_);
    watch_ = -1;
    hungUp_ = false;
    watchSlave();
    log('!', "new pty " + port_.slavePath());
}

void Simulator::feedReady(Time now)
{
    while (!inbox_.empty() && inbox_.front().ready <= now) {
        if (hciTake(now))
            continue;
        if (talk_) {
            std::string bytes = std::move(inbox_.front().bytes);
            // Set to the time the chunk was ready, not to the present, so the quiet gap counts
            // from the end of the transfer.
            lastInput_ = inbox_.front().ready;
            // Popped before talk runs, since a hang-up fault in there clears inbox_.
            inbox_.pop_front();
            talk(bytes, now);
            continue;
        }
        boot_.feed(inbox_.front().bytes.data(), inbox_.front().bytes.size());
        lastInput_ = inbox_.front().ready;
        // Popped before drain for the same reason: a hang-up inside it empties the queue, and
        // popping an empty deque is undefined.
        inbox_.pop_front();
        drain(false, now);
    }
}

// Catches up in the order of the main loop: notes, port, ready chunks. If boot_ still holds input,
// it sleeps for the rest of the gap, which stops the whole loop for that time.
void Simulator::settle()
{
    // A query answers for everything the tool has sent so far, a command still waiting for
    // its end-of-command gap included.
    readOpenClose();
    if (!hungUp_)
        checkLine(Clock::now());
    feedReady(Clock::now());
    if (!inbox_.empty() || !boot_.hasPending())
        return;
    Time gapEnd = lastInput_ + millis(options_.gapMs);
    if (Clock::now() < gapEnd)
        ::usleep(useconds_t(std::chrono::duration_cast<std::chrono::microseconds>(gapEnd - Clock::now()).count()));
    // Bytes that came during the sleep are taken in too. If some of them are still on the wire,
    // the line is not quiet and the drain below is skipped.
    if (!hungUp_)
        checkLine(Clock::now());
    feedReady(Clock::now());
    if (inbox_.empty() && boot_.hasPending())
        drain(true, Clock::now());
}

// Serves one client for one line and closes it; the loop stands still meanwhile.
void Simulator::serveControl()
{
    int client = ::accept4(controlFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    // A read that gets nothing for a second ends the request with what has come so far.
    timeval tv{1, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string request;
    char c;
    while (::read(client, &c, 1) == 1 && c != '\n')
        request += c;
    // Must run before answer, so that the state reported includes what the tool has already sent.
    settle();
    writeAll(client, answer(request));
    ::close(client);
}

std::string Simulator::answer(const std::string& request)
{
    std::istringstream in(request);
    std::string what;
    in >> what;
    std::string a, b;
    in >> a >> b;
    uint32_t addr = 0, len = 0;
    if (what == "state") {
        return "baud=" + std::to_string(baud_) + " line=" + std::to_string(ptyBaud(port_.fd())) + " model="
               + (boot_.model() == ChipModel::First ? "3412" : "3402") + " clock48=" + (boot_.clock48() ? "1" : "0")
               + " slave=" + port_.slavePath() + "\n";
    }
    // The length is checked before the read, so a huge one ends as a bad request.
    if (what == "flash" && parseHexWord(a, &addr) && parseHexWord(b, &len) && len <= ChipMemory::kFlashSize) {
        std::string out;
        char buf[4];
        for (uint8_t byte : memory_.read(addr, len)) {
            std::snprintf(buf, sizeof buf, "%02x", unsigned(byte));
            out += buf;
        }
        return out + "\n";
    }
    if ((what == "word" || what == "reg") && parseHexWord(a, &addr)) {
        char buf[16];
        uint32_t v = what == "word" ? memory_.readWord(addr) : memory_.registerValue(addr);
        std::snprintf(buf, sizeof buf, "%08x\n", unsigned(v));
        return buf;
    }
    if (what == "dump" && !a.empty() && (b == "hex" || b == "raw"))
        return dump(a, b == "raw") ? "ok\n" : "error cannot write " + a + "\n";
    // Nothing is left to do here: settle ran before this, so the reply itself is the signal.
    if (what == "sync")
        return "ok\n";
    if (what == "clock") {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.6f\n", clockSeconds());
        return buf;
    }
    if (what == "hci")
        return hciRequest(request);
    if (what == "mode" || what == "send")
        return talkRequest(what, a, Clock::now());
    if (what == "fault") {
        std::string error;
        auto rule = parseFaultRule(a, &error);
        if (!rule)
            return "error " + error + "\n";
        faults_.add(*rule);
        log('!', "fault added " + a);
        return "ok\n";
    }
    return "error bad request: " + request + "\n";
}

bool Simulator::dump(const std::string& path, bool raw)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (raw) {
        const auto& f = memory_.flash();
        out.write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
    } else {
        out << memory_.intelHex();
    }
    // Closing flushes the stream, so a write that fails only at the end still shows in the test
    // below.
    out.close();
    bool ok = bool(out);
    log('!', (ok ? "dump " : "dump failed ") + path);
    return ok;
}

} // namespace chipsim
