#pragma once

// Starts chipsim instances for tests and talks to them.
//
//   chipsim::ChipSim sim({"--model", "3402", "--fault", "rdreg:1-2:mismatch"});
//   ... open sim.link() with the tool (or chipsim::SerialEnd) and run a dialogue ...
//   sim.flash(0x2000, 16)   bytes now in the simulated flash
//   sim.word(0x11004000)    the word "rdreg11004000 " would answer
//   sim.reg(0x11002800)     register memory (word writes outside the flash)
//   sim.baud(), sim.model() the chip's current rate and model (3412 or 3402)
//   sim.transcript()        the transcript file; sim.commands() the received texts in order
//   sim.eventTime(" ! fault ")  when the chip logged it, in seconds of its own clock
//   sim.now(), sim.fileTime(path)  the chip's clock now, and a file's last write on that clock
//   sim.releasedAt(t)       when the tool last let go of the port after t, on the same clock
//   sim.addFault("rdreg:1:er")  arm a fault mid-test (occurrences count from then on)
//   sim.setMode("echo"), sim.send("\x01\x02"), sim.received()  talking modes
//
// Each instance lives in a private temporary folder (link, control socket, transcript, log).
// The constructor returns once the link exists and the simulator answers; the destructor
// stops the instance and reaps it. Stopping also removes the serial-port lock files that a
// killed tool left on the chip's ports; the lock of a process still running stays. Queries
// go over the control socket and are answered from the simulator's loop between two
// commands: once a test has read a reply, every query sees the effect of that command. Failures throw std::runtime_error.
// Options are chipsim's command-line options (see chipsim --help); --link, --control and
// --transcript are supplied by the harness. Preload flash with --mac, --key, --preload or --load.

#include "HangBound.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace chipsim {

class ChipSim {
public:
    explicit ChipSim(const std::vector<std::string>& options = {});
    ~ChipSim();
    ChipSim(const ChipSim&) = delete;
    ChipSim& operator=(const ChipSim&) = delete;

    const std::string& link() const { return link_; }
    const std::string& folder() const { return folder_; }

    std::vector<uint8_t> flash(uint32_t address, size_t length) const;
    uint32_t word(uint32_t address) const;
    uint32_t reg(uint32_t address) const;
    uint32_t baud() const;
    // The rate the tool has set on its end of the pty.
    uint32_t lineBaud() const;
    int model() const;
    // Arms a fault now, as --fault would; its occurrences count from this moment.
    void addFault(const std::string& rule) const;
    // Writes the flash as Intel HEX or raw bytes to `path`.
    void dump(const std::string& path, bool raw = false) const;

    std::string transcript() const;
    // Seconds on the chip's clock (its transcript's) of the first event holding `text` at or
    // after `since`; -1 when there is none.
    double eventTime(const std::string& text, double since = 0) const;
    // Seconds on the chip's clock now: at or after the call.
    double now() const;
    // Seconds on the chip's clock at which the file at `path` was last written; -1 when it is
    // missing. The transcript's last line, stamped as the chip writes it, ties the clocks.
    double fileTime(const std::string& path) const;
    // Seconds on the chip's clock at which the tool last let go of the port after `since`: the
    // transcript's last "tool closed the port", which the chip also notes for a tool end that
    // outlives a hang-up. Ask once the run has ended; -1 when there is none.
    double releasedAt(double since) const;
    // Received units in order: command texts byte for byte (closing blank included), and
    // "image N bytes sum XXXXXXXX" for segment bytes.
    std::vector<std::string> commands() const;

    // An HCI-mode request ("on", "off", "adv N"); throws when refused.
    void hci(const std::string& request) const;
    // Every byte received in a talking mode (--mode echo, lines, stream, dtm), in order.
    std::string received() const;
    // Switches the mode ("boot", "echo", "lines", "stream", "dtm") as --mode would.
    void setMode(const std::string& mode) const;
    // Makes the chip send `bytes` now, whatever its mode.
    void send(const std::string& bytes) const;

    // Stops the instance now (the destructor does it otherwise); returns its exit status.
    int stop();

private:
    std::string request(const std::string& line) const;
    // Times of the events holding `text` at or after `since`, in order.
    std::vector<double> eventTimes(const std::string& text, double since) const;
    std::string state(const std::string& key) const;
    void removeStaleLocks() const;

    std::string folder_;
    std::string link_;
    std::string control_;
    std::string transcriptPath_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// The tool's end of the link for tests that speak to the chip with plain writes.
class SerialEnd {
public:
    // Opens the path raw (8N1) at `baud`.
    explicit SerialEnd(const std::string& path, uint32_t baud = 115200);
    ~SerialEnd();
    SerialEnd(const SerialEnd&) = delete;
    SerialEnd& operator=(const SerialEnd&) = delete;

    void setBaud(uint32_t baud);
    void write(const std::string& bytes);
    // Reads until `marker` has arrived or `timeoutMs` passed; returns all bytes read. The
    // default bounds a reply that only a hang would keep from coming.
    std::string readUntil(const std::string& marker, int timeoutMs = kHangMs);
    // Reads whatever arrives within `ms`.
    std::string readFor(int ms);
    // Writes `command` and reads until `marker`.
    std::string exchange(const std::string& command, const std::string& marker = ">>:", int timeoutMs = kHangMs);
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

} // namespace chipsim
