#pragma once

#include "BootLoader.h"
#include "ChipMemory.h"
#include "Faults.h"
#include "HciChip.h"
#include "Options.h"
#include "PtyPort.h"
#include "Talker.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace chipsim {

// The event loop: pty, control socket, signals, timed replies, transcript.
class Simulator {
public:
    explicit Simulator(Options options);
    ~Simulator();
    // Serves until SIGTERM, SIGINT or SIGHUP; returns the exit status.
    int run();

private:
    using Clock = std::chrono::steady_clock;
    using Time = Clock::time_point;

    struct Chunk {
        std::string bytes;
        Time ready;
    };
    struct Out {
        std::string bytes;
        Time at;
        uint32_t newBaud = 0;
        double holdMs = 0; // the next write waits this long after this one really went out
        bool quiet = false; // streamed bytes: counted in the transcript, not quoted
    };

    bool start(std::string* error);
    void readPort(Time now);
    void checkLine(Time now);
    void watchSlave();
    void readOpenClose();
    void newSession(const char* why);
    void drain(bool quiet, Time now);
    void feedReady(Time now);
    void settle();
    void handle(const Command& command, Time now);
    void schedule(std::string reply, Time at, uint32_t newBaud, double holdMs = 0);
    void sendDue(Time now);
    void hangUp();
    void serveControl();
    std::string answer(const std::string& request);
    bool dump(const std::string& path, bool raw);
    void log(char direction, const std::string& text);
    // The transcript's clock: seconds since the start.
    double clockSeconds() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }
    double byteSeconds() const { return 10.0 / double(baud_); }
    // HCI mode (SimulatorHci.cpp).
    bool hciTake(Time now);
    std::string hciRequest(const std::string& request);
    // Talking modes (SimulatorTalk.cpp).
    void talk(const std::string& bytes, Time now);
    void talkProduce(Time now);
    std::string talkRequest(const std::string& what, const std::string& arg, Time now);

    Options options_;
    ChipMemory memory_;
    BootLoader boot_;
    FaultPlan faults_;
    PtyPort port_;
    uint32_t baud_;
    int controlFd_ = -1;
    int inotifyFd_ = -1;   // opens and closes of the tool's end mark session boundaries
    int watch_ = -1;
    std::vector<int> hungUpWatches_; // ptys hung up on the tool: their close is still its release
    FILE* transcript_ = nullptr;
    Time started_;
    bool hungUp_ = false;     // the tool's end is closed
    std::deque<Chunk> inbox_;
    std::deque<Out> outbox_;
    Time lastInput_;
    Time rxFree_;
    Time txFree_;
    Time lastOut_;
    std::string heldTail_; // the second half of a cut reply, sent in front of the next one
    HciChip hci_;
    bool hciOn_ = false;
    std::unique_ptr<Talker> talk_; // none: the boot loader answers
};

} // namespace chipsim
