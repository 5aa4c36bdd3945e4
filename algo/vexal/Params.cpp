/*
 * Builds the engine's settings: built-in defaults first, then the lines of a configuration file,
 * then range checks that raise when a count or time cannot be used. A line is split into a key and
 * a value, and the key is looked up in a table that says which field to set and how to convert the
 * text. Some values depend on fields read before them: the channel order, the microphone
 * coordinates and an empty ssl_f_high use the counts or rate in force at that moment, so line
 * order in the file matters. Five text fields are heap copies tracked by an ownership array, which
 * setText, setDefaults and the destructor consult.
 */
#include "vexal/Params.h"

#include "vexal/util/Error.h"
#include "vexal/util/Numeric.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vexal {

namespace {

const char* const kPrefix = "vexal, Params";
// These sizes must equal the array lengths declared in Params: chorder, miccoor, test_items and
// the two response tables. Loops and limits here use the constants, so raising one without its
// array would write past the end.
constexpr int kMaxChannels = 100;
constexpr int kMaxMics = 100;
constexpr int kMaxTestItems = 100;
constexpr int kResponseBins = 160;
// Length of textOwned and of the table in textField; the text indices in keyRules run from 0 to 4.
constexpr int kNumTexts = 5;

// The C atof conversion to single precision; false for NaN, infinity and values
// beyond the float range, which no setting can use.
bool parseFloat(const char* text, float& out)
{
    const double v = std::strtod(text, nullptr);
    // strtod gives 0 for text without a leading number and stops at the first character that does
    // not fit, so "3dB" yields 3. The FLT_MAX test comes before the cast because converting a
    // double beyond the float range is undefined; 1e39, finite as a double, is refused here.
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX)
        return false;
    out = static_cast<float>(v);
    return true;
}

void setFloat(const char* key, const char* text, float& out)
{
    // On failure out keeps its former value, since parseFloat assigns only after its tests.
    if (!parseFloat(text, out))
        raiseError(kPrefix, "Not a finite number: %s = %s", key, text);
}

// Comma-separated entries, left to right; empty entries are skipped.
std::vector<std::string> listEntries(const std::string& value)
{
    // For "4,,7" the commas are at 1 and 2: start goes 0, 2, 3, 5 and the entries are 4 and 7. The
    // loop ends because start moves past the size after the last entry.
    std::vector<std::string> entries;
    size_t start = 0;
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos)
            comma = value.size();
        if (comma > start)
            entries.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    return entries;
}

// Entries announced by a list value: 0 when empty, else one more than its commas.
int announcedEntries(const std::string& value)
{
    if (value.empty())
        return 0;
    // Counts commas rather than real entries: "4,,7" announces 3 although listEntries finds 2, and
    // announcedList uses that difference to detect gaps.
    int n = 1;
    for (char c : value)
        if (c == ',')
            ++n;
    return n;
}

bool isBlank(char c)
{
    // isspace is undefined for negative values other than EOF, so a char must go through unsigned
    // char. Line ends count as blanks too, which keeps them out of keys and values.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Reads one whole line, line end included; false at the end of the file or on a
// read error (errno then tells it).
bool readLine(std::FILE* file, std::string& line)
{
    line.clear();
    // Cleared so that an error left by an earlier call is not the one readFile reports after a
    // failed read.
    errno = 0;
    int c;
    while ((c = std::getc(file)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    // A last line without a line end is still returned; the next call then finds nothing and
    // returns false.
    return !line.empty();
}

// "key = value": key is the first blank-delimited word, then optional blanks, a
// literal '=', optional blanks and the next word. Missing parts stay empty.
void splitKeyValue(const std::string& line, std::string& key, std::string& value)
{
    key.clear();
    value.clear();
    size_t pos = 0;
    const size_t n = line.size();
    while (pos < n && isBlank(line[pos]))
        ++pos;
    // The key runs up to a blank, not up to '=', so the blank in front of '=' is required:
    // "mode=5" becomes one key word with an empty value.
    while (pos < n && !isBlank(line[pos]))
        key.push_back(line[pos++]);
    while (pos < n && isBlank(line[pos]))
        ++pos;
    if (pos >= n || line[pos] != '=')
        return;
    ++pos;
    while (pos < n && isBlank(line[pos]))
        ++pos;
    // One word is kept: "mode = 5 extra" gives the value 5.
    while (pos < n && !isBlank(line[pos]))
        value.push_back(line[pos++]);
}

// Closes the file on each way out of readFile, raised errors included; the null left by a failed
// fopen is skipped.
struct FileCloser {
    std::FILE* file;
    ~FileCloser()
    {
        if (file)
            std::fclose(file);
    }
};

// Chooses how set converts a value. IntKeepIfEmpty and FHigh differ from Int in what an empty
// value does: the first leaves the field alone, the second computes it from fsout.
enum class Rule { Int, IntKeepIfEmpty, Float, Flag, Text, ChannelList, ItemList, ResponseLower, ResponseUpper, FHigh };

// One row of the key table. At most one of the three member pointers is set, the one that set
// reads for this rule. List rules have none, since set passes them to their own functions, and
// textIndex is -1 except for texts.
struct KeyRule {
    const char* name;
    Rule rule;
    int Params::*intField;
    float Params::*floatField;
    bool Params::*flagField;
    int textIndex;
};

KeyRule intKey(const char* name, int Params::*field, Rule rule = Rule::Int)
{
    return KeyRule{name, rule, field, nullptr, nullptr, -1};
}

KeyRule floatKey(const char* name, float Params::*field)
{
    return KeyRule{name, Rule::Float, nullptr, field, nullptr, -1};
}

KeyRule flagKey(const char* name, bool Params::*field)
{
    return KeyRule{name, Rule::Flag, nullptr, nullptr, field, -1};
}

// textIndex is a position in textField's table; the numbers in keyRules must follow its order, or
// a value would land in another text field.
KeyRule textKey(const char* name, int textIndex)
{
    return KeyRule{name, Rule::Text, nullptr, nullptr, nullptr, textIndex};
}

KeyRule listKey(const char* name, Rule rule)
{
    return KeyRule{name, rule, nullptr, nullptr, nullptr, -1};
}

// Tried in this order; the first name that prefixes the given key wins.
const std::vector<KeyRule>& keyRules()
{
    // Built on the first call and shared afterwards. Because set matches by prefix, a name that
    // begins with a shorter name would have to stand before it.
    static const std::vector<KeyRule> rules = {
        intKey("fsin", &Params::fsin),
        intKey("fsout", &Params::fsout),
        intKey("nbitsin", &Params::nbitsin),
        intKey("nbitsout", &Params::nbitsout),
        floatKey("block_size", &Params::block_size),
        intKey("nummics", &Params::nummics),
        intKey("numrefs", &Params::numrefs),
        intKey("numpilots", &Params::numpilots),
        flagKey("pilots_as_audio", &Params::pilots_as_audio),
        intKey("numins", &Params::numins, Rule::IntKeepIfEmpty),
        listKey("chorder", Rule::ChannelList),
        intKey("numouts", &Params::numouts),
        textKey("fe_in_path", 0),
        textKey("fe_out_path", 1),
        intKey("mode", &Params::mode),
        floatKey("init_time", &Params::init_time),
        intKey("hpf_power", &Params::hpf_power),
        intKey("aec_algorithm", &Params::aec_algorithm),
        intKey("aec_power", &Params::aec_power),
        floatKey("aec_level", &Params::aec_level),
        flagKey("aec_merge_refs", &Params::aec_merge_refs),
        flagKey("aec_tde_active", &Params::aec_tde_active),
        floatKey("aec_tde_maxoffset", &Params::aec_tde_maxoffset),
        floatKey("aec_tde_refoffset", &Params::aec_tde_refoffset),
        intKey("dr_algorithm", &Params::dr_algorithm),
        intKey("dr_power", &Params::dr_power),
        floatKey("dr_level", &Params::dr_level),
        intKey("bf_algorithm", &Params::bf_algorithm),
        intKey("bf_power", &Params::bf_power),
        floatKey("bf_level", &Params::bf_level),
        floatKey("bf_look", &Params::bf_look),
        flagKey("bf_islocked", &Params::bf_islocked),
        textKey("bf_model_base", 2),
        intKey("ns_algorithm", &Params::ns_algorithm),
        intKey("ns_power", &Params::ns_power),
        floatKey("ns_level", &Params::ns_level),
        textKey("ns_model_base", 3),
        intKey("pf_algorithm", &Params::pf_algorithm),
        floatKey("pf_res_floor", &Params::pf_res_floor),
        floatKey("pf_speech_minsnr", &Params::pf_speech_minsnr),
        floatKey("pf_level", &Params::pf_level),
        floatKey("pf_wait", &Params::pf_wait),
        floatKey("pf_timeout", &Params::pf_timeout),
        intKey("agc_algorithm", &Params::agc_algorithm),
        floatKey("agc_gain", &Params::agc_gain),
        intKey("agc_level", &Params::agc_level),
        intKey("agc_power", &Params::agc_power),
        intKey("volume_type", &Params::volume_type),
        intKey("volume_position", &Params::volume_position),
        intKey("ssl_algorithm", &Params::ssl_algorithm),
        intKey("ssl_numscans", &Params::ssl_numscans),
        flagKey("ssl_halfscan", &Params::ssl_halfscan),
        floatKey("ssl_elevation", &Params::ssl_elevation),
        floatKey("ssl_forget", &Params::ssl_forget),
        intKey("ssl_f_low", &Params::ssl_f_low),
        intKey("ssl_f_high", &Params::ssl_f_high, Rule::FHigh),
        intKey("vad_algorithm", &Params::vad_algorithm),
        floatKey("vad_forget", &Params::vad_forget),
        floatKey("vad_target_radius", &Params::vad_target_radius),
        floatKey("vad_minsnr", &Params::vad_minsnr),
        floatKey("vad_target_minvar", &Params::vad_target_minvar),
        floatKey("vad_noise_minvar", &Params::vad_noise_minvar),
        textKey("vad_model_base", 4),
        listKey("test_items", Rule::ItemList),
        flagKey("test_print_detail", &Params::test_print_detail),
        floatKey("test_saturation_level", &Params::test_saturation_level),
        floatKey("test_max_saturation_rate", &Params::test_max_saturation_rate),
        floatKey("test_discontinuity_level", &Params::test_discontinuity_level),
        floatKey("test_max_discontinuity_rate", &Params::test_max_discontinuity_rate),
        floatKey("test_max_similarity", &Params::test_max_similarity),
        floatKey("test_max_amp_diff_rate", &Params::test_max_amp_diff_rate),
        floatKey("test_freqdb_min_similarity", &Params::test_freqdb_min_similarity),
        listKey("test_freqdb_lower", Rule::ResponseLower),
        listKey("test_freqdb_upper", Rule::ResponseUpper),
        intKey("train_feature", &Params::train_feature),
        intKey("train_repeat", &Params::train_repeat),
        floatKey("train_input_offset", &Params::train_input_offset),
        floatKey("train_input_len", &Params::train_input_len),
        flagKey("train_out_pooling", &Params::train_out_pooling),
        floatKey("train_ark_batch_size", &Params::train_ark_batch_size),
    };
    return rules;
}

// Widened and clamped: counts read from the file may be as large as INT_MAX.
int inputChannelCount(const Params& p)
{
    // Pilots take channels of the input frame only when pilots_as_audio is set. The defaults give
    // 7 + 1 + 0 = 8.
    const long long count = static_cast<long long>(p.nummics) + p.numrefs + (p.pilots_as_audio ? p.numpilots : 0);
    if (count > INT_MAX)
        return INT_MAX;
    if (count < INT_MIN)
        return INT_MIN;
    return static_cast<int>(count);
}

void setChannelOrder(Params& p, const std::string& value)
{
    // An empty value leaves the present order in place.
    if (value.empty())
        return;
    // Uses the counts as read so far, so chorder must come after nummics, numrefs, numpilots,
    // pilots_as_audio and numins in the file. With 7 microphones, 1 reference and numins 10, eight
    // entries are needed and each may be 0 to 9.
    const int count = inputChannelCount(p);
    const int bound = count > p.numins ? count : p.numins;
    // Tested before chorder is written, because checkChannelCounts looks at the counts only after
    // the whole file is read.
    if (bound < 1 || bound > kMaxChannels)
        raiseError(kPrefix, "No. of input channels out of bounds: %d, %d", bound, kMaxChannels);
    const std::vector<std::string> entries = listEntries(value);
    // The i == 0 case asks for one entry even when the count is zero or less. Entries beyond the
    // count are ignored, and duplicates are accepted.
    for (int i = 0; i < count || i == 0; ++i) {
        if (i >= static_cast<int>(entries.size()))
            raiseError(kPrefix, "Failed to parse channel order: %s", value.c_str());
        const int entry = parseInt(entries[i].c_str());
        if (entry < 0 || entry >= bound)
            raiseError(kPrefix, "Channel index out of bounds: %d, %d", entry, bound);
        p.chorder[i] = entry;
    }
}

// A heap copy of text, freed with delete[].
char* copyText(const char* text)
{
    const size_t len = std::strlen(text);
    char* copy = new char[len + 1];
    std::memcpy(copy, text, len + 1);
    return copy;
}

// The entries a list value announces, none when it is empty; too many, or fewer
// present than announced, raise with what names the list.
std::vector<std::string> announcedList(const std::string& value, int max, const char* manyWhat,
                                       const char* parseWhat)
{
    const int n = announcedEntries(value);
    if (n == 0)
        return {};
    if (n > max)
        raiseError(kPrefix, "Too many %s: %d, %d", manyWhat, n, max);
    // listEntries drops empty entries, so a shorter result means a gap such as "1,,2" or a
    // trailing comma. Raising keeps later values from sliding into earlier slots.
    std::vector<std::string> entries = listEntries(value);
    if (static_cast<int>(entries.size()) < n)
        raiseError(kPrefix, "Failed to parse %s: %s", parseWhat, value.c_str());
    return entries;
}

void setTestItems(Params& p, const std::string& value)
{
    const std::vector<std::string> entries = announcedList(value, kMaxTestItems, "test items", "test items");
    // An empty value puts -1, the filler setDefaults uses for the later slots, into the first slot
    // as well, replacing the default 0. With "3,5" just the first two slots are written.
    if (entries.empty())
        p.test_items[0] = -1;
    for (size_t i = 0; i < entries.size(); ++i)
        p.test_items[i] = parseInt(entries[i].c_str());
}

void setResponse(const char* key, float* bins, const std::string& value)
{
    const std::vector<std::string> entries =
        announcedList(value, kResponseBins, "frequency response values", "frequency response");
    // Converted into a local array first so that a bad number raises before any bin changes. Only
    // the listed bins are copied: 20 values replace the first 20 and leave the rest as they were.
    float parsed[kResponseBins];
    for (size_t i = 0; i < entries.size(); ++i)
        setFloat(key, entries[i].c_str(), parsed[i]);
    std::memcpy(bins, parsed, sizeof(float) * entries.size());
}

// Counts and times that size buffers or become sample counts: bounded before
// anything is allocated or converted from them. Lower limits the engine checks
// with its own messages are left to it (INT_MIN here).
struct IntBound {
    const char* key;
    int Params::*field;
    int lo;
    int hi;
};

struct FloatBound {
    const char* key;
    float Params::*field;
    float lo;
    float hi;
};

const IntBound kIntBounds[] = {
    {"numpilots", &Params::numpilots, INT_MIN, kMaxChannels},
    {"numouts", &Params::numouts, INT_MIN, kMaxChannels},
    {"ssl_numscans", &Params::ssl_numscans, 1, 3600},
    {"train_repeat", &Params::train_repeat, INT_MIN, 100},
};

// Seconds.
const FloatBound kFloatBounds[] = {
    {"init_time", &Params::init_time, -3600.0f, 3600.0f},
    {"aec_tde_maxoffset", &Params::aec_tde_maxoffset, -10.0f, 10.0f},
    {"aec_tde_refoffset", &Params::aec_tde_refoffset, -10.0f, 10.0f},
    {"pf_wait", &Params::pf_wait, -3600.0f, 3600.0f},
    {"pf_timeout", &Params::pf_timeout, -3600.0f, 3600.0f},
    {"train_input_len", &Params::train_input_len, -86400.0f, 86400.0f},
};

}  // namespace

// The pointers start null and the flags false because setDefaults looks at the flags before it
// assigns anything; uninitialised flags would make it delete stray pointers.
Params::Params(const char* path) : fe_in_path(nullptr), fe_out_path(nullptr), bf_model_base(nullptr),
    ns_model_base(nullptr), vad_model_base(nullptr), textOwned(new bool[kNumTexts]())
{
    setDefaults();
    try {
        readFile(path);
        // The checks wait for the end of the file because a later line may still change a count.
        checkChannelCounts();
        checkBounds();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the texts copied so far are
        // released here.
        freeTexts();
        throw;
    }
}

Params::Params(const Params& other)
{
    // A flat record: copy every field as it is, then give the copy its own texts.
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(Params));
    // The byte copy left both records pointing at the same ownership array and texts. Giving this
    // one a new array and new texts keeps the two destructors from freeing the same memory.
    textOwned = new bool[kNumTexts]();
    for (int n = 0; n < kNumTexts; ++n) {
        // A non-null text is duplicated whether or not the source owned it, so the copy does not
        // depend on the lifetime of a string assigned from outside.
        char** field = textField(n);
        if (*field) {
            *field = copyText(*field);
            textOwned[n] = true;
        }
    }
}

Params::~Params()
{
    freeTexts();
}

// Ends the record's use: textOwned becomes null, and setText, setDefaults or a second call would
// index it. It runs from the constructor's error path or from the destructor, not from both.
void Params::freeTexts()
{
    for (int n = 0; n < kNumTexts; ++n) {
        if (textOwned[n]) {
            delete[] *textField(n);
            *textField(n) = nullptr;
        }
    }
    delete[] textOwned;
    textOwned = nullptr;
}

// Returns the address of the field so that callers can replace the pointer. n is not checked and
// must be 0 to 4; textOwned and the text keys in keyRules share this order.
char** Params::textField(int n)
{
    char** const fields[kNumTexts] = {&fe_in_path, &fe_out_path, &bf_model_base, &ns_model_base, &vad_model_base};
    return fields[n];
}

// An empty value becomes an owned empty string, not null, so code that uses a path has to test
// both the pointer and its first character.
void Params::setText(int n, const char* value)
{
    char** field = textField(n);
    if (textOwned[n])
        delete[] *field;
    *field = copyText(value);
    textOwned[n] = true;
}

void Params::setDefaults()
{
    // Frees texts from earlier settings before the fields are nulled below, so the function can be
    // called again on a record in use without leaking them.
    for (int n = 0; n < kNumTexts; ++n) {
        if (textOwned[n])
            delete[] *textField(n);
        textOwned[n] = false;
    }
    fsin = 16000;
    fsout = 16000;
    nbitsin = 16;
    nbitsout = 16;
    block_size = 0.01f;
    nummics = 7;
    numrefs = 1;
    numpilots = 0;
    pilots_as_audio = true;
    numins = 0;
    // Identity order: logical channel i is read from channel i of the frame.
    for (int i = 0; i < kMaxChannels; ++i)
        chorder[i] = i;
    numouts = 1;
    fe_in_path = nullptr;
    fe_out_path = nullptr;
    for (int i = 0; i < kMaxMics; ++i)
        miccoor[i][0] = miccoor[i][1] = miccoor[i][2] = 0.0f;
    mode = 4;
    init_time = 3.0f;
    hpf_power = 4;
    aec_algorithm = 201;
    aec_power = 0;
    aec_level = 0.0f;
    aec_merge_refs = false;
    aec_tde_active = false;
    aec_tde_maxoffset = 0.0f;
    aec_tde_refoffset = 0.0f;
    dr_algorithm = 0;
    dr_power = 0;
    dr_level = 0.0f;
    bf_algorithm = 0;
    bf_power = 0;
    bf_level = 0.0f;
    bf_look = 0.0f;
    bf_islocked = false;
    bf_model_base = nullptr;
    ns_algorithm = 0;
    ns_power = 0;
    ns_level = 0.1f;
    ns_model_base = nullptr;
    pf_algorithm = 0;
    pf_res_floor = -20.0f;
    pf_speech_minsnr = -5.0f;
    pf_level = 0.3f;
    pf_wait = 2.0f;
    pf_timeout = 1.0f;
    agc_algorithm = 1;
    agc_gain = 1.0f;
    agc_level = 4;
    agc_power = 3;
    volume_type = 0;
    volume_position = 0;
    ssl_algorithm = 0;
    ssl_numscans = 36;
    ssl_halfscan = false;
    ssl_elevation = 0.0f;
    ssl_forget = 1.0f;
    ssl_f_low = 100;
    // Needs fsout from above: 16000 / 2 - 100 = 7900.
    ssl_f_high = fsout / 2 - 100;
    vad_algorithm = 0;
    vad_forget = 0.0f;
    vad_target_radius = 20.0f;
    vad_minsnr = 0.0f;
    vad_target_minvar = 0.0f;
    vad_noise_minvar = 0.0f;
    vad_model_base = nullptr;
    test_items[0] = 0;
    for (int i = 1; i < kMaxTestItems; ++i)
        test_items[i] = -1;
    test_print_detail = false;
    test_saturation_level = 0.99f;
    test_max_saturation_rate = 0.01f;
    test_discontinuity_level = 3.0f;
    test_max_discontinuity_rate = 0.01f;
    test_max_similarity = 0.99f;
    test_max_amp_diff_rate = 0.03f;
    test_freqdb_min_similarity = 0.9f;
    for (int i = 0; i < kResponseBins; ++i) {
        test_freqdb_lower[i] = -200.0f;
        test_freqdb_upper[i] = 200.0f;
    }
    train_feature = 0;
    train_repeat = 1;
    train_input_offset = 0.0f;
    train_input_len = 0.0f;
    train_out_pooling = false;
    train_ark_batch_size = 10.0f;

    // six microphones on a circle of 4.25 cm every 60 degrees, the seventh at the centre
    const double radius = 0.0425;
    // Has to follow the assignment of nummics, because setMicCoordinate refuses an index at or
    // beyond it. For i = 1 the angle is 60 degrees, giving x = 0.02125 and y of about 0.0368.
    for (int i = 0; i < 6; ++i) {
        const double angle = i * 60.0 * M_PI / 180.0;
        setMicCoordinate(i, static_cast<float>(radius * std::cos(angle)),
                         static_cast<float>(radius * std::sin(angle)), 0.0f);
    }
    setMicCoordinate(6, 0.0f, 0.0f, 0.0f);
}

// Finds the first table name that the key begins with, converts the value by its rule and stops.
// The comparison covers just the name's length, so "mode_x" would set mode. A key that matches
// nothing, the empty key included, is ignored without an error. value must not be null.
void Params::set(const char* key, const char* value)
{
    for (const KeyRule& rule : keyRules()) {
        if (std::strncmp(key, rule.name, std::strlen(rule.name)) != 0)
            continue;
        const std::string text(value);
        switch (rule.rule) {
        case Rule::Int:
            this->*rule.intField = parseInt(value);
            break;
        case Rule::IntKeepIfEmpty:
            if (!text.empty())
                this->*rule.intField = parseInt(value);
            break;
        case Rule::FHigh:
            // An empty value takes fsout as it stands now, so an fsout line further down does not
            // change the result.
            this->*rule.intField = text.empty() ? fsout / 2 - 100 : parseInt(value);
            break;
        case Rule::Float:
            setFloat(rule.name, value, this->*rule.floatField);
            break;
        case Rule::Flag:
            this->*rule.flagField = parseInt(value) != 0;
            break;
        case Rule::Text:
            setText(rule.textIndex, value);
            break;
        case Rule::ChannelList:
            setChannelOrder(*this, text);
            break;
        case Rule::ItemList:
            setTestItems(*this, text);
            break;
        case Rule::ResponseLower:
            setResponse(rule.name, test_freqdb_lower, text);
            break;
        case Rule::ResponseUpper:
            setResponse(rule.name, test_freqdb_upper, text);
            break;
        }
        return;
    }
}

void Params::setMicCoordinate(int index, float x, float y, float z)
{
    // Tested against the table size as well as nummics, since nummics may exceed 100 while the
    // file is still being read.
    if (index < 0 || index >= nummics || index >= kMaxMics)
        raiseError(kPrefix, "Mic index out of bounds: %d", index);
    miccoor[index][0] = x;
    miccoor[index][1] = y;
    miccoor[index][2] = z;
}

void Params::readFile(const char* path)
{
    FileCloser closer{std::fopen(path, "r")};
    if (!closer.file)
        raiseError(kPrefix, "Cannot open conf file: %s", path);

    std::string line, key, value;
    while (readLine(closer.file, line)) {
        if (line.size() < 2 || line[0] == '#' || line[0] == '\n' || line[0] == '\r')
            continue;
        // Needs exactly this spelling, one blank on each side of '='. The next nummics lines hold
        // one coordinate triple each, so nummics must be set earlier in the file.
        if (line.compare(0, 10, "miccoor = ") == 0) {
            const int count = nummics;
            for (int i = 0; i < count;) {
                if (!readLine(closer.file, line))
                    raiseError(kPrefix, "Failed to read mic coordinates");
                // A comment line between coordinates does not use up an index.
                if (line[0] == '#')
                    continue;
                float x = 0.0f, y = 0.0f, z = 0.0f;
                std::sscanf(line.c_str(), "%f %f %f", &x, &y, &z);
                if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
                    raiseError(kPrefix, "Mic coordinates not finite: %d", i);
                setMicCoordinate(i, x, y, z);
                ++i;
            }
            continue;
        }
        splitKeyValue(line, key, value);
        set(key.c_str(), value.c_str());
    }
    // A read that fails (a folder, say) is not the end of the file.
    if (std::ferror(closer.file))
        raiseError(kPrefix, "Cannot read conf file: %s, %s", path, std::strerror(errno ? errno : EIO));
}

// Channel counts index the 100-entry channel and coordinate tables later on.
void Params::checkChannelCounts() const
{
    const int count = inputChannelCount(*this);
    int bound = count > numins ? count : numins;
    // A negative count could hide in the sum: 10 microphones and -2 references add up to 8.
    // Lowering bound to the most negative count makes the test below raise and report that value.
    for (int n : {nummics, numrefs, numpilots, numins})
        if (n < 0 && n < bound)
            bound = n;
    if (bound < 0 || bound > kMaxChannels)
        raiseError(kPrefix, "No. of input channels out of bounds: %d, %d", bound, kMaxChannels);
}

}  // namespace vexal

namespace vexal {

void Params::checkBounds() const
{
    for (const IntBound& b : kIntBounds) {
        const int v = this->*b.field;
        if (v > b.hi)
            raiseError(kPrefix, "%s too large: %d, at most %d", b.key, v, b.hi);
        if (v < b.lo)
            raiseError(kPrefix, "%s too small: %d, at least %d", b.key, v, b.lo);
    }
    for (const FloatBound& b : kFloatBounds) {
        const float v = this->*b.field;
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too. The limits themselves are accepted.
        if (!(v >= b.lo && v <= b.hi))
            raiseError(kPrefix, "%s out of bounds: %g, allowed %g to %g", b.key, static_cast<double>(v),
                       static_cast<double>(b.lo), static_cast<double>(b.hi));
    }
}

}  // namespace vexal
