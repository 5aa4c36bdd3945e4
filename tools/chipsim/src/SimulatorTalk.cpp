// The talking modes' side of the simulator loop: received bytes, streamed bytes and the
// control requests "mode NAME" and "send HEX".
#include "Simulator.h"

#include "Quote.h"

namespace chipsim {

namespace {

const std::string kTalkGarbage = "\xa5\x5a?~";

// Takes pairs of digits, so "0a1b" gives two bytes; empty or odd input is refused. On a bad digit,
// out keeps the bytes before it.
bool hexToBytes(const std::string& hex, std::string* out)
{
    if (hex.empty() || hex.size() % 2 != 0)
        return false;
    out->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        uint32_t v = 0;
        // An x is refused by hand, so no pair can pass as part of a 0x prefix.
        if (hex[i] == 'x' || hex[i + 1] == 'x' || !parseHexWord(hex.substr(i, 2), &v))
            return false;
        out->push_back(char(v));
    }
    return true;
}

std::chrono::steady_clock::duration talkMillis(double ms)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double, std::milli>(ms));
}

} // namespace

// Does for talkers what handle does for boot commands, once per unit, so one chunk can set off
// several fault counts and replies.
void Simulator::talk(const std::string& bytes, Time now)
{
    log('<', quoteBytes(bytes));
    for (TalkUnit& unit : talk_->feed(bytes)) {
        uint32_t occurrence = 0;
        const FaultRule* fault = faults_.fire(unit.word, &occurrence);
        Time at = now;
        std::string tail;
        tail.swap(heldTail_);
        if (fault) {
            log('!', "fault " + unit.word + " #" + std::to_string(occurrence) + " " + faultKindName(fault->kind));
            switch (fault->kind) {
            // The units left in this chunk are dropped with the old pty, and so is the tail taken
            // above.
            case FaultKind::HangUp: hangUp(); return;
            case FaultKind::Silent: unit.reply.clear(); break;
            case FaultKind::Late: at += talkMillis(fault->ms); break;
            case FaultKind::Garbage: unit.reply = kTalkGarbage + unit.reply; break;
            case FaultKind::Nul: unit.reply = std::string(1, '\0') + unit.reply; break;
            case FaultKind::Reply: unit.reply = fault->text; break;
            case FaultKind::Short: unit.reply = unit.reply.substr(0, 1); break;
            // The length is given because the first byte is NUL and would otherwise end the string
            // at once.
            case FaultKind::ErrBit: unit.reply = std::string("\x00\x01", 2); break;
            case FaultKind::Split: {
                size_t half = unit.reply.size() / 2;
                // A two-byte answer leaves as one byte, a pause and one byte.
                schedule(tail + unit.reply.substr(0, half), at, 0, fault->ms);
                tail.clear();
                unit.reply = unit.reply.substr(half);
                break;
            }
            case FaultKind::Cut: {
                size_t half = unit.reply.size() / 2;
                heldTail_ = unit.reply.substr(half);
                unit.reply.resize(half);
                break;
            }
            default: break;
            }
        }
        schedule(tail + unit.reply, at, 0);
    }
}

void Simulator::talkProduce(Time now)
{
    if (!talk_)
        return;
    std::string bytes = talk_->produce(now);
    if (bytes.empty())
        return;
    schedule(std::move(bytes), now, 0);
    // Schedule appends, so back() is the entry just queued. Streams are logged by size, while
    // reports from other talkers stay quoted.
    outbox_.back().quiet = talk_->name() == std::string("stream");
}

std::string Simulator::talkRequest(const std::string& what, const std::string& arg, Time now)
{
    if (what == "mode") {
        if (arg == "boot") {
            // No talker means that the boot loader answers again.
            talk_.reset();
        } else {
            auto talker = makeTalker(arg, options_.talk);
            if (!talker)
                return "error unknown mode " + arg + "\n";
            // Replaced only once the name is known to be good, so a bad request leaves the running
            // mode alone.
            talk_ = std::move(talker);
        }
        boot_.reset();
        log('!', "mode " + arg);
        return "ok\n";
    }
    std::string bytes;
    if (!hexToBytes(arg, &bytes))
        return "error bad hex bytes: " + arg + "\n";
    log('!', "send " + arg);
    // Joins the same queue as the replies, so it waits behind any that are still due.
    schedule(bytes, now, 0);
    return "ok\n";
}

} // namespace chipsim
