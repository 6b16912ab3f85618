/*
 * Reads a TOML test plan into a TestPlan, or reports the first problem met with its line and
 * column. ParsePlanFile loads the bytes, ParsePlanText parses the TOML, and ParsePlan walks down
 * through ParseStep and ParseStepKind to ParseMeasurement. Small helpers fetch one key each and
 * check its type and range; a problem at any depth is thrown as a Refusal, which ParsePlanText
 * catches. Within a step the order matters: its kind, entries and sample count must be filled in
 * before its measurements, which are checked against them.
 */
#include "plans/PlanParser.h"

#include "component/MessageText.h"

#include <toml++/toml.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "analysis/ConverterFigures.h"

namespace TestPlans {

namespace {

constexpr std::size_t kLongestName = 200;
constexpr std::size_t kLongestEntryList = 256;
// Samples over all entries of a step together, 16777216; ParseAcquire divides it by the number of
// entries.
constexpr std::int64_t kLargestBlock = std::int64_t{1} << 24;
constexpr double kHighestRate = 1e7;  // one sample per tic of the fastest time base
constexpr double kLongestWait = 3600.0;

// The exception that carries a problem out of the nested parsing functions. It does not derive
// from std::exception, so a handler for that type would not catch it.
struct Refusal {
    SourcePlace place;
    std::string message;
};

// Lines and columns count from 1 in toml++, which leaves 0 free to mean "no place" in
// PlanError::Text.
SourcePlace PlaceOf(const toml::source_region& region) {
    return {static_cast<int>(region.begin.line), static_cast<int>(region.begin.column)};
}

[[noreturn]] void Refuse(const toml::node& node, std::string message) {
    throw Refusal{PlaceOf(node.source()), std::move(message)};
}

// For problems that have no node to point at, such as a missing key; callers then pass the place
// of the surrounding table.
[[noreturn]] void Refuse(SourcePlace place, std::string message) {
    throw Refusal{place, std::move(message)};
}

// A value typed into the plan as every message shows it: escaped, quoted, shortened.
std::string Shown(std::string_view text) {
    return VnsrLib::QuotedForMessage(text);
}

std::string Joined(std::initializer_list<std::string_view> words) {
    std::string out;
    for (const auto w : words) {
        out += (out.empty() ? "" : ", ") + std::string(w);
    }
    return out;
}

// The keys a table may hold; any other is refused, naming those it may.
void CheckKeys(const toml::table& table, std::initializer_list<std::string_view> allowed,
               std::string_view where) {
    // A toml++ table iterates in key order, not file order, so of several unknown keys the one
    // that sorts first is reported.
    for (auto&& [key, value] : table) {
        if (std::find(allowed.begin(), allowed.end(), key.str()) == allowed.end()) {
            throw Refusal{PlaceOf(key.source()), "unknown key " + Shown(key.str()) + " in " +
                                                     std::string(where) + " (keys are " +
                                                     Joined(allowed) + ")"};
        }
    }
}

SourcePlace PlaceOfTable(const toml::table& table) {
    return PlaceOf(table.source());
}

const toml::node* Find(const toml::table& table, std::string_view key) {
    return table.get(key);
}

// Fetches a text. Without a fallback the key is required. An empty text that is present is
// accepted here, so callers that need a non-empty one, such as those reading names, test for it
// themselves.
std::string String(const toml::table& table, std::string_view key, std::string_view where,
                   std::optional<std::string> fallback = std::nullopt) {
    const toml::node* node = Find(table, key);
    if (node == nullptr) {
        if (!fallback) {
            Refuse(PlaceOfTable(table),
                   std::string(where) + " has no " + std::string(key) + " (a text in quotes)");
        }
        return *fallback;
    }
    const auto* s = node->as_string();
    if (s == nullptr) {
        Refuse(*node, std::string(key) + " must be a text in quotes");
    }
    const std::string& text = s->get();
    if (text.size() > kLongestName) {
        Refuse(*node, std::string(key) + " is " + std::to_string(text.size()) +
                          " characters long; at most " + std::to_string(kLongestName) +
                          " are accepted");
    }
    return text;
}

// Fetches a text that must be one of `words`. The fallback is returned for a missing key without
// being checked against the words, which lets ParseStep pass an empty one to recognise a missing
// kind.
std::string Choice(const toml::table& table, std::string_view key,
                   std::initializer_list<std::string_view> words, std::string_view fallback) {
    const toml::node* node = Find(table, key);
    if (node == nullptr) {
        return std::string(fallback);
    }
    const auto* s = node->as_string();
    if (s == nullptr || std::find(words.begin(), words.end(), s->get()) == words.end()) {
        Refuse(*node, std::string(key) + " must be one of " + Joined(words) +
                          (s != nullptr ? ", not " + Shown(s->get()) : ""));
    }
    return s->get();
}

// Takes both TOML number types, so that 5 and 5.0 mean the same wherever a real number is
// expected. Empty for any other type.
std::optional<double> NumberOf(const toml::node& node) {
    if (const auto* i = node.as_integer()) {
        return static_cast<double>(i->get());
    }
    if (const auto* f = node.as_floating_point()) {
        return f->get();
    }
    return std::nullopt;
}

std::string RangeText(double lo, double hi) {
    return "a number from " + NumberText(lo) + " to " + NumberText(hi);
}

// A missing key is refused when `required` is set and otherwise gives the fallback, which may
// itself be empty. Callers may therefore dereference the result only if they pass a fallback, set
// `required` or already know that the key is there.
std::optional<double> Number(const toml::table& table, std::string_view key, double lo, double hi,
                             std::optional<double> fallback = std::nullopt, bool required = false,
                             std::string_view where = {}) {
    const toml::node* node = Find(table, key);
    if (node == nullptr) {
        if (required) {
            Refuse(PlaceOfTable(table), std::string(where) + " has no " + std::string(key) + " (" +
                                            RangeText(lo, hi) + ")");
        }
        return fallback;
    }
    const std::optional<double> v = NumberOf(*node);
    // TOML can spell inf and nan. NaN would slip through both range comparisons, as they are false
    // for it, so the finite test is needed as well.
    if (!v || !std::isfinite(*v) || *v < lo || *v > hi) {
        Refuse(*node, std::string(key) + " must be " + RangeText(lo, hi));
    }
    return v;
}

// Fetches a whole number; without a fallback the key is required. Unlike Number it looks at the
// TOML type, so 5.0 is refused even though its value is whole.
std::int64_t Integer(const toml::table& table, std::string_view key, std::int64_t lo,
                     std::int64_t hi, std::optional<std::int64_t> fallback,
                     std::string_view where) {
    const toml::node* node = Find(table, key);
    const std::string accepted =
        "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    if (node == nullptr) {
        if (!fallback) {
            Refuse(PlaceOfTable(table),
                   std::string(where) + " has no " + std::string(key) + " (" + accepted + ")");
        }
        return *fallback;
    }
    const auto* i = node->as_integer();
    if (i == nullptr || i->get() < lo || i->get() > hi) {
        Refuse(*node, std::string(key) + " must be " + accepted);
    }
    return i->get();
}

bool Boolean(const toml::table& table, std::string_view key, bool fallback) {
    const toml::node* node = Find(table, key);
    if (node == nullptr) {
        return fallback;
    }
    const auto* b = node->as_boolean();
    if (b == nullptr) {
        Refuse(*node, std::string(key) + " must be true or false");
    }
    return b->get();
}

// One row ties a measurement kind to its word in the plan and the unit used when the plan gives
// none.
struct KindName {
    MeasureKind kind;
    const char* word;
    const char* unit;
};
// ParseMeasurement searches this by word, MeasureKindWord and DefaultUnit by kind. A kind without
// a row cannot be named in a plan.
constexpr std::array kMeasureKinds{
    KindName{MeasureKind::Average, "average", "V"},
    KindName{MeasureKind::Rms, "rms", "V"},
    KindName{MeasureKind::PeakToPeak, "peak_to_peak", "V"},
    KindName{MeasureKind::FundamentalFrequency, "fundamental_frequency", "Hz"},
    KindName{MeasureKind::FundamentalLevel, "fundamental_level", "dBFS"},
    KindName{MeasureKind::Snr, "snr", "dB"},
    KindName{MeasureKind::Sinad, "sinad", "dB"},
    KindName{MeasureKind::Thd, "thd", "dBc"},
    KindName{MeasureKind::Sfdr, "sfdr", "dBc"},
    KindName{MeasureKind::Enob, "enob", "bits"},
    KindName{MeasureKind::DigitalValue, "value", ""},
    KindName{MeasureKind::ActualRate, "actual_rate", "Hz"},
};

float GainOfInput(const toml::node& node) {
    const std::optional<double> g = NumberOf(node);
    constexpr std::array kGains{-1.0, -2.0, -4.0, -8.0, 1.0, 2.0, 4.0, 8.0};
    // Exact comparison works because these powers of two have exact binary forms, and for the same
    // reason the cast to float below loses nothing.
    if (!g || std::find(kGains.begin(), kGains.end(), *g) == kGains.end()) {
        Refuse(node, "gain must be one of -1, -2, -4, -8 (bipolar) or 1, 2, 4, 8 (unipolar)");
    }
    return static_cast<float>(*g);
}

// Reads one list entry in either of its two forms: a bare channel number, or a table. The bare
// form, like a table without those keys, leaves gain and input mode at the defaults of PlanEntry.
PlanEntry Entry(const toml::node& node) {
    PlanEntry e;
    if (const auto* channel = node.as_integer()) {
        if (channel->get() < 0 || channel->get() > 32767) {
            Refuse(node, "a channel must be a whole number from 0 to 32767");
        }
        e.channel = static_cast<std::int16_t>(channel->get());
        return e;
    }
    const auto* t = node.as_table();
    if (t == nullptr) {
        Refuse(node,
               "an entry is a channel number or a table such as { channel = 0, gain = -1, "
               "mode = 0 }");
    }
    CheckKeys(*t, {"channel", "gain", "mode"}, "an entry");
    e.channel =
        static_cast<std::int16_t>(Integer(*t, "channel", 0, 32767, std::nullopt, "the entry"));
    if (const toml::node* g = t->get("gain")) {
        e.gain = GainOfInput(*g);
    }
    if (const toml::node* m = t->get("mode")) {
        const auto* i = m->as_integer();
        if (i == nullptr || (i->get() != 0 && i->get() != 2 && i->get() != 3)) {
            Refuse(*m,
                   "mode must be 0 (single-ended), 2 (differential) or 3 "
                   "(pseudo-differential)");
        }
        e.inputMode = static_cast<std::int16_t>(i->get());
    }
    return e;
}

// Reads one measurement of `step`, whose kind, entries and samples must already be set. `names`
// holds the names used so far in this step only, so another step may use the same name again.
Measurement ParseMeasurement(const toml::table& t, const Step& step, std::set<std::string>& names) {
    CheckKeys(t,
              {"name", "kind", "entry", "unit", "min", "max", "nominal", "tolerance",
               "tolerance_percent", "tolerance_ppm", "window"},
              "a measurement");
    Measurement m;
    m.place = PlaceOfTable(t);
    m.name = String(t, "name", "the measurement");
    if (m.name.empty()) {
        Refuse(*t.get("name"), "a measurement's name must not be empty");
    }
    if (!names.insert(m.name).second) {
        Refuse(*t.get("name"), "the measurement name " + Shown(m.name) + " is used twice in step " +
                                   Shown(step.name));
    }
    const toml::node* kindNode = t.get("kind");
    const std::string acquireKinds =
        "average, rms, peak_to_peak, fundamental_frequency, fundamental_level, snr, sinad, thd, "
        "sfdr, enob, actual_rate";
    // The accepted words depend on the step's kind, so the message lists either the acquisition
    // kinds or just "value". A missing kind is reported at the measurement's table, one of the
    // wrong type at the key's value.
    if (kindNode == nullptr || kindNode->as_string() == nullptr) {
        Refuse(kindNode != nullptr ? PlaceOf(kindNode->source()) : m.place,
               "a measurement needs a kind: " +
                   (step.kind == StepKind::Acquire ? acquireKinds : std::string("value")));
    }
    const std::string& word = kindNode->as_string()->get();
    const auto* known = std::find_if(kMeasureKinds.begin(), kMeasureKinds.end(),
                                     [&](const KindName& k) { return word == k.word; });
    // The end test comes first because `known` must not be dereferenced when no row matched. Only
    // acquire and digital_input steps get this far, since ParseStepKind refuses a measure key in
    // the others.
    const bool fits =
        known != kMeasureKinds.end() &&
        ((step.kind == StepKind::Acquire && known->kind != MeasureKind::DigitalValue) ||
         (step.kind == StepKind::DigitalInput && known->kind == MeasureKind::DigitalValue));
    if (!fits) {
        Refuse(*kindNode,
               "a " + std::string(StepKindWord(step.kind)) + " step measures " +
                   (step.kind == StepKind::Acquire ? acquireKinds : std::string("value")) +
                   ", not " + Shown(word));
    }
    m.kind = known->kind;
    m.unit = String(t, "unit", "the measurement", std::string(known->unit));
    // The actual rate belongs to the acquisition as a whole, so it takes no entry, and giving one
    // is refused below rather than ignored.
    if (step.kind == StepKind::Acquire && m.kind != MeasureKind::ActualRate) {
        const auto entries = static_cast<std::int64_t>(step.entries.size());
        const toml::node* e = t.get("entry");
        m.entry = static_cast<int>(Integer(t, "entry", 0, 32767, 0, "the measurement"));
        // The entry is a position in the step's list, not a channel number: with 3 entries, 0 to 2
        // are accepted. The default of 0 fits because ParseAcquire refuses an empty list.
        if (m.entry >= entries) {
            Refuse(e != nullptr ? PlaceOf(e->source()) : m.place,
                   "entry " + std::to_string(m.entry) + " is not in step " + Shown(step.name) +
                       ", whose entries are 0 to " + std::to_string(entries - 1));
        }
    } else if (const toml::node* e = t.get("entry")) {
        Refuse(*e, "entry is only for the measurements of an acquisition's list entries");
    }
    if (IsSpectrumFigure(m.kind)) {
        const std::string w =
            Choice(t, "window", {"blackman-harris", "hann", "rectangular"}, "blackman-harris");
        m.window = w == "hann"          ? SignalAnalysis::WindowKind::Hann
                   : w == "rectangular" ? SignalAnalysis::WindowKind::Rectangular
                                        : SignalAnalysis::WindowKind::BlackmanHarris;
        // Checked while parsing, so that a block too short for a spectrum is reported against the
        // plan text. The place given is the measurement's kind, although the sample count stands
        // in the step.
        if (step.samples < static_cast<std::int32_t>(SignalAnalysis::MinimumSamples)) {
            Refuse(*kindNode, "a spectrum figure needs a block of at least " +
                                  std::to_string(SignalAnalysis::MinimumSamples) +
                                  " samples; step " + Shown(step.name) + " takes " +
                                  std::to_string(step.samples));
        }
    } else if (const toml::node* w = t.get("window")) {
        Refuse(*w, "window is only for the spectrum figures");
    }

    constexpr double kHuge = 1e300;
    Limits& l = m.limits;
    l.minimum = Number(t, "min", -kHuge, kHuge);
    l.maximum = Number(t, "max", -kHuge, kHuge);
    l.nominal = Number(t, "nominal", -kHuge, kHuge);
    const std::array<std::pair<const char*, ToleranceKind>, 3> tolerances{
        std::pair{"tolerance", ToleranceKind::Absolute},
        std::pair{"tolerance_percent", ToleranceKind::Percent},
        std::pair{"tolerance_ppm", ToleranceKind::Ppm}};
    // Accepts at most one of the three keys. toleranceKind starts as None and the first key found
    // sets it, so a second one meets the refusal below.
    for (const auto& [key, kind] : tolerances) {
        const toml::node* node = t.get(key);
        if (node == nullptr) {
            continue;
        }
        if (!l.nominal) {
            Refuse(*node, std::string(key) + " needs a nominal value beside it");
        }
        if (l.toleranceKind != ToleranceKind::None) {
            Refuse(*node, "give one of tolerance, tolerance_percent and tolerance_ppm, not two");
        }
        l.toleranceKind = kind;
        // The key is known to be present here, so Number either returns a value or refuses.
        l.tolerance = *Number(t, key, 0.0, kHuge);
    }
    // Without this a bare nominal would get a band of zero width, and only a value exactly equal
    // to it would pass.
    if (l.nominal && l.toleranceKind == ToleranceKind::None) {
        Refuse(*t.get("nominal"),
               "a nominal value needs a tolerance, tolerance_percent or tolerance_ppm");
    }
    if (!l.minimum && !l.maximum && !l.nominal) {
        Refuse(m.place, "measurement " + Shown(m.name) +
                            " has no limits: give min, max, or nominal with a tolerance");
    }
    // Equal values are allowed and accept exactly that one number.
    if (l.minimum && l.maximum && *l.minimum > *l.maximum) {
        Refuse(*t.get("max"), "max is below min");
    }
    return m;
}

// Fills in an acquisition step. The entries are read first because their number sets the upper
// limit for the samples.
void ParseAcquire(const toml::table& t, Step& s) {
    const toml::node* entries = t.get("entries");
    if (entries == nullptr) {
        Refuse(s.place, "acquire step " + Shown(s.name) +
                            " has no entries (a list such as [ { channel = 0, gain = -1 } ])");
    }
    const auto* list = entries->as_array();
    if (list == nullptr || list->empty() || list->size() > kLongestEntryList) {
        Refuse(*entries,
               "entries must be a list of 1 to " + std::to_string(kLongestEntryList) + " entries");
    }
    for (const toml::node& e : *list) {
        s.entries.push_back(Entry(e));
    }
    s.rate = static_cast<float>(*Number(t, "rate", 1e-3, kHighestRate, 100000.0));
    const auto channels = static_cast<std::int64_t>(s.entries.size());
    // The block limit is shared among the entries: 4 entries allow 16777216 / 4 = 4194304 samples
    // each. The divisor cannot be 0, as an empty list was refused, and even 256 entries leave
    // 65536, so the default of 5000 is within range.
    s.samples = static_cast<std::int32_t>(
        Integer(t, "samples", 1, kLargestBlock / channels, 5000, "the step"));
    // Stored as a number: 2 for DMA, which is also the default, and 1 for interrupt.
    s.transferChoice = Choice(t, "transfer", {"dma", "interrupt"}, "dma") == "dma" ? 2 : 1;
    const std::string trigger = Choice(t, "trigger", {"none", "rising", "falling"}, "none");
    s.externalTrigger = trigger != "none";
    // Polarity is 1 for falling; it is 0 both for rising and for no trigger, so externalTrigger
    // has to be consulted first.
    s.triggerPolarity = trigger == "falling" ? 1 : 0;
    s.externalClock = Choice(t, "clock", {"internal", "external"}, "internal") == "external";
    s.zeroCorrection = Boolean(t, "zero_correction", false);
}

// Encodes the range as a gain: negative means bipolar, and 10 V divided by its size is the full
// scale. So "+-5" becomes -2, and 10 / 2 gives back the 5 V.
float OutputGain(const toml::table& t) {
    const std::string range = Choice(t, "range", {"+-10", "+-5", "0-10", "0-5"}, "+-10");
    return range == "+-10" ? -1.0f : range == "+-5" ? -2.0f : range == "0-10" ? 1.0f : 2.0f;
}

void ParseAnalogOutput(const toml::table& t, Step& s) {
    s.channel =
        static_cast<std::int16_t>(Integer(t, "channel", 0, 32767, std::nullopt, "the step"));
    s.outputGain = OutputGain(t);
    const toml::node* code = t.get("code");
    const toml::node* volts = t.get("volts");
    // True when both keys are missing and also when both are given. In the second case `code` is
    // set, which implies that `volts` is too, so its place can be read; otherwise the step's place
    // is used.
    if ((code == nullptr) == (volts == nullptr)) {
        Refuse(code != nullptr ? PlaceOf(volts->source()) : s.place,
               "an analog_output step takes either code (0 to 65535) or volts, one of them");
    }
    if (code != nullptr) {
        s.value = *Number(t, "code", 0.0, 65535.0);
        return;
    }
    const bool bipolar = s.outputGain < 0.0f;
    const double fullScale = 10.0 / std::fabs(s.outputGain);
    const double low = bipolar ? -fullScale : 0.0;
    const double v = *Number(t, "volts", low, fullScale);
    // Offset binary for the bipolar ranges; the top of a range is one code short of it.
    const double c = bipolar ? v * 32768.0 / fullScale + 32768.0 : v * 65536.0 / fullScale;
    // On the +-5 range, 2.5 V gives 2.5 x 32768 / 5 + 32768 = 49152, and -5 V gives 0. Full scale
    // works out to 65536, one more than 16 bits hold, and is brought down to 65535.
    s.value = std::min(std::nearbyint(c), 65535.0);
}

// Each kind checks its own list of keys before reading them, so a key that belongs to another kind
// is refused instead of silently ignored.
void ParseStepKind(const toml::table& t, Step& s) {
    switch (s.kind) {
        case StepKind::Acquire:
            CheckKeys(t,
                      {"name", "kind", "entries", "rate", "samples", "transfer", "trigger", "clock",
                       "zero_correction", "measure"},
                      "an acquire step");
            ParseAcquire(t, s);
            break;
        case StepKind::AnalogOutput:
            CheckKeys(t, {"name", "kind", "channel", "code", "volts", "range"},
                      "an analog_output step");
            ParseAnalogOutput(t, s);
            break;
        case StepKind::DigitalOutput:
            CheckKeys(t, {"name", "kind", "port", "value"}, "a digital_output step");
            s.channel =
                static_cast<std::int16_t>(Integer(t, "port", 0, 32767, std::nullopt, "the step"));
            // Held in the same double that carries the code of an analog output step; the step's
            // kind tells which is meant.
            s.value = static_cast<double>(Integer(t, "value", 0, 255, std::nullopt, "the step"));
            break;
        case StepKind::DigitalInput:
            CheckKeys(t, {"name", "kind", "port", "measure"}, "a digital_input step");
            s.channel =
                static_cast<std::int16_t>(Integer(t, "port", 0, 32767, std::nullopt, "the step"));
            break;
        case StepKind::Wait:
            CheckKeys(t, {"name", "kind", "seconds"}, "a wait step");
            // There is no default duration, so the key is marked as required, and that also makes
            // the dereference valid.
            s.seconds = *Number(t, "seconds", 0.0, kLongestWait, std::nullopt, true, "the step");
            break;
    }
}

// Reads one step and then its measurements. `stepNames` is shared by all steps of the plan, which
// makes step names unique across it.
Step ParseStep(const toml::table& t, std::set<std::string>& stepNames) {
    Step s;
    s.place = PlaceOfTable(t);
    s.name = String(t, "name", "a step");
    if (s.name.empty()) {
        Refuse(*t.get("name"), "a step's name must not be empty");
    }
    if (!stepNames.insert(s.name).second) {
        Refuse(*t.get("name"), "the step name " + Shown(s.name) + " is used twice");
    }
    const std::string kind = Choice(
        t, "kind", {"acquire", "analog_output", "digital_output", "digital_input", "wait"}, "");
    // Empty only when the key is missing: a kind written as an empty text is not among the words,
    // and Choice refuses it.
    if (kind.empty()) {
        Refuse(s.place, "step " + Shown(s.name) +
                            " has no kind (acquire, analog_output, digital_output, "
                            "digital_input or wait)");
    }
    // The last branch needs no test, because Choice let only these five words through.
    s.kind = kind == "acquire"          ? StepKind::Acquire
             : kind == "analog_output"  ? StepKind::AnalogOutput
             : kind == "digital_output" ? StepKind::DigitalOutput
             : kind == "digital_input"  ? StepKind::DigitalInput
                                        : StepKind::Wait;
    ParseStepKind(t, s);
    if (const toml::node* measure = t.get("measure")) {
        const auto* list = measure->as_array();
        if (list == nullptr) {
            Refuse(*measure, "measure must be a list of tables ([[step.measure]])");
        }
        // Created anew for each step, which limits the uniqueness of measurement names to that
        // step.
        std::set<std::string> names;
        for (const toml::node& m : *list) {
            const auto* mt = m.as_table();
            if (mt == nullptr) {
                Refuse(m, "each measurement is a table ([[step.measure]])");
            }
            s.measurements.push_back(ParseMeasurement(*mt, s, names));
        }
    }
    return s;
}

TestPlan ParsePlan(const toml::table& root) {
    CheckKeys(root, {"name", "description", "board", "device", "step"}, "the plan");
    TestPlan plan;
    plan.name = String(root, "name", "the plan");
    plan.description = String(root, "description", "the plan", std::string());
    plan.board = Choice(root, "board", {"sim", "comedi"}, "sim");
    // The range is that of a 16-bit integer, so the cast cannot change the number.
    plan.device = static_cast<std::int16_t>(Integer(root, "device", -32768, 32767, 0, "the plan"));
    const toml::node* steps = root.get("step");
    const auto* list = steps != nullptr ? steps->as_array() : nullptr;
    // [[step]] produces an array, while a single [step] produces a table; as_array returns null
    // for the table, so that form is refused here too.
    if (list == nullptr || list->empty()) {
        // When the key is missing there is no node to point at, so the start of the text is
        // reported.
        Refuse(steps != nullptr ? PlaceOf(steps->source()) : SourcePlace{1, 1},
               "the plan has no steps: add [[step]] tables");
    }
    std::set<std::string> stepNames;
    for (const toml::node& s : *list) {
        const auto* st = s.as_table();
        if (st == nullptr) {
            Refuse(s, "each step is a table ([[step]])");
        }
        plan.steps.push_back(ParseStep(*st, stepNames));
    }
    return plan;
}

}  // namespace

// The returned pointers are string literals and stay valid for the whole run. "?" is given for a
// kind that has no row in kMeasureKinds.
const char* MeasureKindWord(MeasureKind kind) {
    for (const KindName& k : kMeasureKinds) {
        if (k.kind == kind) {
            return k.word;
        }
    }
    return "?";
}

const char* DefaultUnit(MeasureKind kind) {
    for (const KindName& k : kMeasureKinds) {
        if (k.kind == kind) {
            return k.unit;
        }
    }
    return "";
}

// Tells ParseMeasurement which kinds take a window and need the minimum block length. A new kind
// computed from the spectrum has to be listed here, or its window key would be refused.
bool IsSpectrumFigure(MeasureKind kind) {
    switch (kind) {
        case MeasureKind::FundamentalFrequency:
        case MeasureKind::FundamentalLevel:
        case MeasureKind::Snr:
        case MeasureKind::Sinad:
        case MeasureKind::Thd:
        case MeasureKind::Sfdr:
        case MeasureKind::Enob:
            return true;
        default:
            return false;
    }
}

// The same words are spelled out in ParseStep, which turns them into kinds; both places must
// agree, or messages would name a kind that the plan does not accept.
const char* StepKindWord(StepKind kind) {
    switch (kind) {
        case StepKind::Acquire:
            return "acquire";
        case StepKind::AnalogOutput:
            return "analog_output";
        case StepKind::DigitalOutput:
            return "digital_output";
        case StepKind::DigitalInput:
            return "digital_input";
        case StepKind::Wait:
            return "wait";
    }
    return "?";
}

std::string PlanError::Text() const {
    // A line of 0 marks a problem with the plan as a whole, such as its size. Otherwise the text
    // has the form "plan.toml:12:3: message".
    if (line <= 0) {
        return file + ": " + message;
    }
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

// Parses the whole text and turns both TOML syntax errors and refusals into result.error. The file
// name is only used for reporting and is set in the error even on success, so it does not show
// that something failed.
PlanParse ParsePlanText(std::string_view text, const std::string& fileName) {
    PlanParse result;
    result.error.file = fileName;
    if (text.size() > LargestPlanBytes) {
        result.error.message = "the plan is " + std::to_string(text.size()) +
                               " bytes long; at most " + std::to_string(LargestPlanBytes) +
                               " are accepted";
        return result;
    }
    try {
        const toml::table root = toml::parse(text, fileName);
        // Assigned only once ParsePlan has returned, so a refusal in a later step leaves no
        // half-built plan in the result.
        result.plan = ParsePlan(root);
    } catch (const toml::parse_error& e) {
        result.error.line = static_cast<int>(e.source().begin.line);
        result.error.column = static_cast<int>(e.source().begin.column);
        result.error.message = std::string(e.description()) + " (the plan must be TOML)";
    } catch (const Refusal& r) {
        result.error.line = r.place.line;
        result.error.column = r.place.column;
        result.error.message = r.message;
    }
    return result;
}

// Reads the file and parses it. `bytes` may be null; otherwise it receives what was read before
// parsing starts, so it is filled even when the plan is then refused, but left alone when the file
// does not open.
PlanParse ParsePlanFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in) {
        // One byte past the limit is enough to know the file is too long.
        std::vector<char> chunk(LargestPlanBytes + 1);
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // gcount gives the bytes really read, which for an accepted plan is less than the size of
        // the buffer.
        text.assign(chunk.data(), static_cast<std::size_t>(in.gcount()));
    }
    // A file shorter than the buffer sets the fail bit together with the end-of-file bit, and that
    // is the normal case. Failure without end of file, as after an unsuccessful open, is the one
    // reported.
    if (!in && !in.eof()) {
        PlanParse result;
        result.error = {path, 0, 0, "the plan does not open for reading"};
        return result;
    }
    if (bytes != nullptr) {
        *bytes = text;
    }
    return ParsePlanText(text, path);
}

}  // namespace TestPlans
