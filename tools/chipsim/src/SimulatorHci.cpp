// HCI mode of the simulator: command packets are answered with events, and the
// control requests "hci ..." switch the mode and send advertising reports.
#include "Simulator.h"

#include "Quote.h"

#include <sstream>

namespace chipsim {

bool Simulator::hciTake(Time now)
{
    if (!hciOn_)
        return false;
    std::string bytes = std::move(inbox_.front().bytes);
    lastInput_ = inbox_.front().ready;
    inbox_.pop_front();
    log('<', quoteBytes(bytes));
    std::string reply = hci_.feed(bytes, memory_);
    if (!reply.empty())
        schedule(std::move(reply), now, 0);
    return true;
}

std::string Simulator::hciRequest(const std::string& request)
{
    std::istringstream in(request);
    std::string what, verb;
    in >> what >> verb;
    std::string rest;
    std::getline(in, rest);
    if (verb == "on" || verb == "off") {
        hciOn_ = verb == "on";
        log('!', "hci " + verb);
        return "ok\n";
    }
    if (verb == "adv") {
        int length = 3;
        if (!rest.empty() && !(std::istringstream(rest) >> length))
            return "error bad length: " + rest + "\n";
        if (length < 0 || length > 31)
            return "error advertising data holds 0 to 31 bytes\n";
        schedule(HciChip::advertisingReport(uint8_t(length)), Clock::now(), 0);
        return "ok\n";
    }
    return "error bad hci request: " + request + "\n";
}

} // namespace chipsim
