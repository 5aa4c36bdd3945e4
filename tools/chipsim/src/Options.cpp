/*
 * Turns the command line into an Options structure. parseOptions walks the arguments once,
 * converts each value with the small strict parsers above it, and stops at the first error with a
 * message. Flash content from --preload, --load, --mac and --key ends up in one list of address
 * and bytes, and fault rules from the command line and from files in another, both in the order
 * given. Checks that depend on several options, the required link and the --wire timing defaults,
 * run after the loop so that option order does not matter.
 */
#include "Options.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace chipsim {

namespace {

// Converts pairs of hex digits to bytes in text order, "0aFF" to 0A FF. Empty text succeeds with
// no bytes, so callers that need a fixed size check the length themselves. On failure *out may
// hold the pairs converted so far.
bool hexBytes(const std::string& text, std::vector<uint8_t>* out)
{
    if (text.size() % 2 != 0)
        return false;
    out->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        uint32_t v;
        // A pair with an 'x' in it is refused here, whatever parseHexWord makes of a prefix: each
        // pair must be two plain digits.
        if (!parseHexWord(text.substr(i, 2), &v) || text[i] == 'x' || text[i + 1] == 'x')
            return false;
        out->push_back(uint8_t(v));
    }
    return true;
}

bool toDouble(const std::string& s, double* out)
{
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // The whole string must be consumed, so "3ms" fails, while "1.5" and "1e3" pass. The empty
    // string needs its own test because strtod returns 0 for it with end already at the
    // terminator.
    if (s.empty() || *end || v < 0)
        return false;
    *out = v;
    return true;
}

bool toUnsigned(const std::string& s, uint32_t* out)
{
    // The limit of nine digits keeps the value within 32 bits; signs, blanks and hex are refused.
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *out = uint32_t(std::strtoul(s.c_str(), nullptr, 10));
    return true;
}

// Adds the rules of a file to those already collected. A bad rule ends the reading with the
// parser's message, and the rules before it stay in o->faults.
bool addFaults(const std::string& path, Options* o, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read fault file " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        // Words split at white space, so a reply text in a file cannot contain a plain blank; it
        // has to be written as \x20.
        std::string text;
        // A word starting with '#' starts a comment; "reply=#OK" inside a rule does not.
        while (words >> text && text[0] != '#') {
            auto rule = parseFaultRule(text, error);
            if (!rule)
                return false;
            o->faults.push_back(*rule);
        }
    }
    return true;
}

} // namespace

// Works on a local buffer, so *bytes stays untouched on bad input. 112233445566 becomes 33 44 55
// 66 11 22 00 00, which reads back as the words 66554433 and 00002211.
bool macBytes(const std::string& mac, std::vector<uint8_t>* bytes)
{
    std::vector<uint8_t> b;
    if (mac.size() != 12 || !hexBytes(mac, &b))
        return false;
    // Word 4000 holds b5 b4 b3 b2, word 4004 holds 0000 b1 b0, both little-endian.
    *bytes = {b[2], b[3], b[4], b[5], b[0], b[1], 0, 0};
    return true;
}

// Writes straight into *bytes, which may therefore be left partly filled when a digit is bad.
bool keyBytes(const std::string& key, std::vector<uint8_t>* bytes)
{
    // Each word holds its 8 digits pair-reversed, so memory order is the key's own order.
    return key.size() == 32 && hexBytes(key, bytes);
}

std::string helpText()
{
    // The defaults quoted in this text are plain words, not taken from the code: they must be kept
    // in step with the Options initializers and the --wire values at the end of parseOptions.
    return R"(Usage: chipsim --link PATH [options]
Plays the chip's boot loader on a pseudo-terminal published as PATH.

  --link PATH             symbolic link to the pty end the tool opens (required)
  --model M               3412 (first model, default) or 3402 (second model)
  --baud RATE             the chip's rate at start (default 115200)
  --control PATH          Unix socket for queries (flash, word, reg, state, dump)
  --transcript PATH       write every command received and reply sent, with times
  --dump PATH             write the flash here at exit and on SIGUSR1
  --dump-format F         hex (Intel HEX, default) or raw (the whole 512 KB)
  --preload ADDR:HEX      put bytes (hex pairs) into the flash at ADDR (hex) at start
  --load ADDR:FILE        put a raw file into the flash at ADDR (hex) at start
  --mac HEX12             preload a MAC address as the tool writes it (words 4000, 4004)
  --key HEX32             preload a key as the tool writes it (words 4010 to 401c)
  --fault RULE            inject a fault, RULE = WORD:OCC:KIND[=MS] (repeatable)
                            WORD  a command word (rdrev clock48 uarts er512 er256 era4k
                                  er32k er64k write wrrsd rdreg ufifo cpnum apnum num
                                  cpbin apbin bin), image (segment bytes), checksum
                                  (checksum text), ? (text not understood) or * (any)
                            OCC   N, N-M, N+ or * (occurrences of WORD, from 1)
                            KIND  er silent late[=MS] split[=MS] cut garbage nul
                                  badsum mismatch hangup reply=TEXT (C escapes)
  --fault-file PATH       read fault rules from a file (blank-separated, # comments)
  --mismatch M            at a rate other than the chip's: silent (default) or noise
  --wire                  throttle both directions to 10 bit times per byte
  --erase-sector-ms MS    time of a 4 KB erase (default 0, with --wire 45)
  --erase-block-ms MS     time of a 32 KB or 64 KB erase (default 0, with --wire 150)
  --erase-chip-ms MS      time of er512 and er256 (default 0, with --wire 1000)
  --program-ms-per-kb MS  programming time of segment bytes (default 0, with --wire 3)
  --gap-ms MS             quiet time that ends a command without a closing blank (default 3)
  --hci                   answer HCI command packets (see README: HCI mode)
  --help                  show this text
)" + std::string(kTalkHelp);
}

bool parseOptions(const std::vector<std::string>& args, Options* o, bool* help, std::string* error)
{
    *help = false;
    // These remember which times were given explicitly. A value of 0 cannot serve as the sign for
    // "not given", since --erase-sector-ms 0 together with --wire must stay 0.
    bool eraseSector = false, eraseBlock = false, eraseChip = false, program = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        // Splits at the first '=' only, so --fault=write:1:reply=#OK gives the value
        // "write:1:reply=#OK". Arguments without leading dashes are not split.
        if (size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        if (name == "--help" || name == "-h") {
            *help = true;
            // Returns before the check for --link, so help works without any other option;
            // arguments after it are not looked at.
            return true;
        }
        if (name == "--wire") {
            o->wire = true;
            continue;
        }
        if (name == "--hci") {
            o->hci = true;
            continue;
        }
        // From here on every option takes a value. The next argument is used as it is, even if it
        // starts with dashes, and an unknown option in last place is reported as missing its
        // value.
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                *error = "missing value for " + name;
                return false;
            }
            value = args[++i];
        }
        // Returns false so that a branch can set the message and leave in one statement.
        auto bad = [&] {
            *error = "bad value for " + name + ": " + value;
            return false;
        };
        if (name == "--link") {
            o->link = value;
        } else if (name == "--control") {
            o->control = value;
        } else if (name == "--transcript") {
            o->transcript = value;
        } else if (name == "--dump") {
            o->dump = value;
        } else if (name == "--dump-format") {
            if (value != "hex" && value != "raw")
                return bad();
            o->dumpRaw = value == "raw";
        } else if (name == "--model") {
            if (value == "3412" || value == "first")
                o->model = ChipModel::First;
            else if (value == "3402" || value == "second")
                o->model = ChipModel::Second;
            else
                return bad();
        } else if (name == "--baud") {
            if (!toUnsigned(value, &o->baud) || o->baud == 0)
                return bad();
        } else if (name == "--preload" || name == "--load") {
            // The first colon ends the address, so a file name after it may contain further
            // colons.
            size_t colon = value.find(':');
            uint32_t addr;
            if (colon == std::string::npos || !parseHexWord(value.substr(0, colon), &addr))
                return bad();
            std::vector<uint8_t> bytes;
            if (name == "--preload") {
                if (!hexBytes(value.substr(colon + 1), &bytes))
                    return bad();
            } else {
                std::ifstream in(value.substr(colon + 1), std::ios::binary);
                if (!in)
                    return bad();
                bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            // Added in 64 bits, so an address near 2^32 cannot wrap into range. Bytes may reach
            // exactly to the end: two bytes at 7FFFE pass, three do not.
            if (uint64_t(addr) + bytes.size() > ChipMemory::kFlashSize)
                return bad();
            o->preload.emplace_back(addr, bytes);
        } else if (name == "--mac") {
            std::vector<uint8_t> bytes;
            if (!macBytes(value, &bytes))
                return bad();
            // The eight bytes cover the words 4000 and 4004, the ones HciChip reads for
            // Read_BD_ADDR.
            o->preload.emplace_back(0x4000, bytes);
        } else if (name == "--key") {
            std::vector<uint8_t> bytes;
            if (!keyBytes(value, &bytes))
                return bad();
            // Sixteen bytes, the words 4010 to 401c, directly in the key's order.
            o->preload.emplace_back(0x4010, bytes);
        } else if (name == "--fault") {
            // The parser has already written a more exact message into error, so bad() must not
            // replace it.
            auto rule = parseFaultRule(value, error);
            if (!rule)
                return false;
            o->faults.push_back(*rule);
        } else if (name == "--fault-file") {
            if (!addFaults(value, o, error))
                return false;
        } else if (name == "--mismatch") {
            if (value != "silent" && value != "noise")
                return bad();
            o->noise = value == "noise";
        } else if (name == "--erase-sector-ms") {
            if (!toDouble(value, &o->timing.eraseSectorMs))
                return bad();
            eraseSector = true;
        } else if (name == "--erase-block-ms") {
            if (!toDouble(value, &o->timing.eraseBlockMs))
                return bad();
            eraseBlock = true;
        } else if (name == "--erase-chip-ms") {
            if (!toDouble(value, &o->timing.eraseChipMs))
                return bad();
            eraseChip = true;
        } else if (name == "--program-ms-per-kb") {
            if (!toDouble(value, &o->timing.programMsPerKb))
                return bad();
            program = true;
        } else if (name == "--gap-ms") {
            if (!toDouble(value, &o->gapMs))
                return bad();
        } else if (int taken = parseTalkOption(name, value, &o->mode, &o->talk, error); taken != 0) {
            if (taken < 0)
                return false;
        } else {
            *error = "unknown option " + name + " (see --help)";
            return false;
        }
    }
    if (o->link.empty()) {
        *error = "--link PATH is required (see --help)";
        return false;
    }
    // Runs after the loop, so "--program-ms-per-kb 5 --wire" and the reverse order both keep 5
    // while the other three times get their --wire defaults.
    if (o->wire) {
        if (!eraseSector) o->timing.eraseSectorMs = 45;
        if (!eraseBlock) o->timing.eraseBlockMs = 150;
        if (!eraseChip) o->timing.eraseChipMs = 1000;
        if (!program) o->timing.programMsPerKb = 3;
    }
    return true;
}

} // namespace chipsim
