#include "manager/exchange/Deidentification.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <iterator>
#include <set>
#include <utility>

#include "manager/exchange/ConfidentialityProfile.h"

namespace qv {

namespace {

constexpr std::string_view kCsaCreator = "SIEMENS CSA HEADER";
constexpr uint32_t kSeriesDescription = tagKey(0x0008, 0x103E);

// What the copy does with an attribute of the table, under the options applied.
enum class CopyAction { Keep, Remove, Empty, Dummy, NewUid, NewUidsWithin, Clean };

CopyAction copyActionOf(const ProfileAttribute& row, uint32_t tag) {
    if (row.fullDates == OptionAction::K) return CopyAction::Keep;
    // Of the descriptors the option would clean, the series description is the one kept:
    // series are told apart by it. The others stay removed.
    if (row.cleanDescriptors == OptionAction::C && tag == kSeriesDescription) return CopyAction::Clean;
    switch (row.basic) {
        // X removes. Z marks an attribute that some object must carry, if only empty: emptied,
        // which is valid whatever its type. The X/Z/D and X/D ones (station, operators, device
        // serial number, protocol name...) are optional in the images a store holds and go, as
        // the operators' names always have. A dummy is made where the table asks for one only.
        case BasicAction::X:
        case BasicAction::XD:
        case BasicAction::XZD:
            return CopyAction::Remove;
        case BasicAction::Z:
        case BasicAction::XZ:
        case BasicAction::ZD:
            return CopyAction::Empty;
        case BasicAction::D:
            return CopyAction::Dummy;
        case BasicAction::U:
            return CopyAction::NewUid;
        case BasicAction::XZU:
            return CopyAction::NewUidsWithin;
    }
    return CopyAction::Remove;
}

// A dummy value of a representation; empty where none means anything (binary values).
std::string dummyValue(const std::string& vr) {
    for (const char* text : {"PN", "LO", "SH", "LT", "ST", "UT", "UC", "CS", "AE"})
        if (vr == text) return "ANONYMIZED";
    if (vr == "DA") return "19000101";
    if (vr == "TM") return "000000";
    if (vr == "DT") return "19000101000000";
    if (vr == "AS") return "000Y";
    for (const char* number : {"DS", "IS", "US", "SS", "UL", "SL", "FL", "FD", "UV", "SV"})
        if (vr == number) return "0";
    return {};
}

std::string tagText(uint16_t group, uint16_t element) {
    static const char hex[] = "0123456789ABCDEF";
    std::string t = "(gggg,eeee)";
    for (int i = 0; i < 4; ++i) {
        t[1 + i] = hex[(group >> (12 - 4 * i)) & 0xF];
        t[6 + i] = hex[(element >> (12 - 4 * i)) & 0xF];
    }
    return t;
}

// Overlays and curves go whole, in every repeating group: without their data (which may show
// or name the patient) the rest of an overlay would describe nothing, and its labels and
// descriptions are free text.
bool overlayOrCurve(uint16_t group) {
    const uint16_t base = group & 0xFF00;
    return (base == 0x6000 || base == 0x5000) && group % 2 == 0 && (group & 0x00FF) <= 0x1E;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    return text;
}

// The private creators of one data set: group and block to creator.
std::map<std::pair<uint16_t, uint16_t>, std::string> privateCreators(const ListedDataset& dataset) {
    std::map<std::pair<uint16_t, uint16_t>, std::string> creators;
    for (const ListedElement& e : dataset)
        if (e.group % 2 != 0 && e.element >= 0x0010 && e.element <= 0x00FF)
            creators[{e.group, e.element}] = trimmed(e.text.value_or(std::string()));
    return creators;
}

// Retain Safe Private: the two Siemens CSA headers (0029,xx10) and (0029,xx20), which the
// loader needs for mosaics, and the creator element that reserves their block.
bool safePrivate(const ListedElement& e, const std::map<std::pair<uint16_t, uint16_t>, std::string>& creators) {
    if (e.group != 0x0029) return false;
    if (e.element >= 0x0010 && e.element <= 0x00FF) return trimmed(e.text.value_or(std::string())) == kCsaCreator;
    if (e.element < 0x1000) return false;
    const auto creator = creators.find({e.group, static_cast<uint16_t>(e.element >> 8)});
    const uint16_t offset = e.element & 0x00FF;
    return creator != creators.end() && creator->second == kCsaCreator && (offset == 0x10 || offset == 0x20);
}

class EditWalk {
public:
    EditWalk(UidMap& uids, std::span<const uint32_t> rewrittenElsewhere, const ListedDataset& top)
        : uids_(uids), rewrittenElsewhere_(rewrittenElsewhere.begin(), rewrittenElsewhere.end()) {
        for (const ListedElement& e : top) {
            const uint32_t tag = tagKey(e.group, e.element);
            if (tag == tagKey(0x0010, 0x0010)) patientName_ = e.text.value_or(std::string());
            if (tag == tagKey(0x0010, 0x0020)) patientId_ = e.text.value_or(std::string());
            if (tag == tagKey(0x0008, 0x0005)) characterSet_ = e.text.value_or(std::string());
        }
    }

    void walk(const ListedDataset& dataset, const std::string& prefix, bool top) {
        const auto creators = privateCreators(dataset);
        for (const ListedElement& e : dataset) {
            const uint32_t tag = tagKey(e.group, e.element);
            // Group lengths follow the edits; the meta group follows the data set.
            if (e.element == 0x0000 || e.group == 0x0002 || e.group == 0xFFFE) continue;
            if (top && rewrittenElsewhere_.count(tag)) continue;
            const std::string path = prefix + tagText(e.group, e.element);
            if (overlayOrCurve(e.group)) {
                erase(path);
            } else if (e.group % 2 != 0) {
                if (!safePrivate(e, creators)) erase(path);
            } else if (const ProfileAttribute* row = profileRowOf(e.group, e.element)) {
                apply(copyActionOf(*row, tag), e, path);
            } else {
                within(e, path);
            }
        }
    }

    std::vector<std::string> edits() && { return std::move(edits_); }

private:
    void apply(CopyAction action, const ListedElement& e, const std::string& path) {
        const bool sequence = e.vr == "SQ";
        switch (action) {
            case CopyAction::Keep:
            case CopyAction::NewUidsWithin:
                within(e, path);
                return;
            case CopyAction::Remove:
                erase(path);
                return;
            case CopyAction::Clean:
                if (e.text) {
                    const std::string cleaned = cleanedDescription(*e.text, patientName_, patientId_, characterSet_);
                    if (cleaned.empty())
                        erase(path);
                    else if (cleaned != *e.text)
                        modify(path, cleaned);
                }
                return;
            case CopyAction::NewUid:
                if (e.vr == "UI" && e.text) {
                    modify(path, newUids(*e.text));
                    return;
                }
                // A UID that is not listed as one cannot be replaced: it goes.
                erase(path);
                return;
            case CopyAction::Dummy:
                if (e.vr == "UI") {
                    apply(CopyAction::NewUid, e, path);
                    return;
                }
                if (!sequence && !dummyValue(e.vr).empty()) {
                    modify(path, dummyValue(e.vr));
                    return;
                }
                // No dummy item or binary value means anything: emptied.
                [[fallthrough]];
            case CopyAction::Empty:
                if (!sequence)
                    modify(path, "");
                else if (!e.items.empty())
                    erase(path + "[*]");
                return;
        }
    }

    // The items of a sequence kept: each of their attributes goes through the table too.
    void within(const ListedElement& e, const std::string& path) {
        for (size_t i = 0; i < e.items.size(); ++i) walk(e.items[i], path + "[" + std::to_string(i) + "].", false);
    }

    std::string newUids(const std::string& values) {
        std::string out;
        size_t start = 0;
        while (true) {
            const size_t end = values.find('\\', start);
            const std::string one = values.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (start > 0) out += '\\';
            out += uids_.replacement(one);
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return out;
    }

    void erase(const std::string& path) { edits_.insert(edits_.end(), {"-e", path}); }
    void modify(const std::string& path, const std::string& value) {
        edits_.insert(edits_.end(), {"-m", path + "=" + value});
    }

    UidMap& uids_;
    std::set<uint32_t> rewrittenElsewhere_;
    std::string patientName_, patientId_, characterSet_;
    std::vector<std::string> edits_;
};

bool wordByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

// Separators of the words of a description; "." and "-" stay inside words such as "2.5mm".
bool separatorByte(unsigned char c) {
    return c <= ' ' || std::string_view("^=_,;:/\\|()[]{}\"'").find(static_cast<char>(c)) != std::string_view::npos;
}

// Words compare without case: letters beyond ASCII too where the character set tells them.
std::string comparable(std::string_view word, std::string_view characterSet) {
    const QByteArray bytes(word.data(), static_cast<qsizetype>(word.size()));
    if (characterSet.find("ISO_IR 192") != std::string_view::npos)
        return QString::fromUtf8(bytes).toCaseFolded().toUtf8().toStdString();
    if (characterSet.empty() || characterSet.find("ISO_IR 100") != std::string_view::npos)
        return QString::fromLatin1(bytes).toCaseFolded().toUtf8().toStdString();
    std::string upper(word);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// The runs of letters and digits of a text, comparable.
std::vector<std::string> wordsOf(std::string_view text, std::string_view characterSet) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && !wordByte(static_cast<unsigned char>(text[i]))) ++i;
        const size_t start = i;
        while (i < text.size() && wordByte(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start) words.push_back(comparable(text.substr(start, i - start), characterSet));
    }
    return words;
}

}  // namespace

// The UUID's 128 bits as one decimal number.
std::string newUid() {
    const QByteArray bytes = QUuid::createUuid().toRfc4122();
    unsigned __int128 value = 0;
    for (const char b : bytes) value = (value << 8) | static_cast<unsigned char>(b);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return "2.25." + digits;
}

std::string withoutPadding(std::string uid) {
    while (!uid.empty() && (uid.back() == ' ' || uid.back() == '\0')) uid.pop_back();
    return uid;
}

std::string UidMap::replacement(const std::string& original) {
    std::string uid = withoutPadding(original);
    if (uid.empty()) return {};
    auto [at, added] = map_.try_emplace(std::move(uid));
    if (added) at->second = newUid();
    return at->second;
}

std::string cleanedDescription(std::string_view description, std::string_view patientName,
                               std::string_view patientId, std::string_view characterSet) {
    std::set<std::string> identifying;
    for (std::string_view source : {patientName, patientId})
        for (std::string& word : wordsOf(source, characterSet)) identifying.insert(std::move(word));
    // Tokens between separators; one goes, with the separators before it, when every word in
    // it is a word of the name or the ID.
    std::string out;
    bool keptAny = false, lastKept = false;
    size_t i = 0;
    while (i < description.size()) {
        const size_t separatorStart = i;
        while (i < description.size() && separatorByte(static_cast<unsigned char>(description[i]))) ++i;
        const std::string_view separator = description.substr(separatorStart, i - separatorStart);
        const size_t tokenStart = i;
        while (i < description.size() && !separatorByte(static_cast<unsigned char>(description[i]))) ++i;
        const std::string_view token = description.substr(tokenStart, i - tokenStart);
        if (token.empty()) {
            if (lastKept) out += separator;  // the description's own ending
            break;
        }
        const std::vector<std::string> words = wordsOf(token, characterSet);
        bool names = !words.empty();
        for (const std::string& w : words) names = names && identifying.count(w) != 0;
        lastKept = !names;
        if (names) continue;
        // The first kept token keeps what led the description only if nothing went before it.
        if (keptAny || separatorStart == 0) out += separator;
        out += token;
        keptAny = true;
    }
    if (!keptAny) return {};
    return out;
}

std::vector<std::string> deidentificationEdits(const ListedDataset& dataset, UidMap& uids,
                                               std::span<const uint32_t> rewrittenElsewhere) {
    EditWalk walk(uids, rewrittenElsewhere, dataset);
    walk.walk(dataset, "", true);
    return std::move(walk).edits();
}

std::vector<std::string> deidentificationMethodEdits() {
    struct Code {
        const char* value;
        const char* meaning;
    };
    static constexpr Code kMethod[] = {
        {"113100", "Basic Application Confidentiality Profile"},
        {"113106", "Retain Longitudinal Temporal Information Full Dates Option"},
        {"113105", "Clean Descriptors Option"},
        {"113111", "Retain Safe Private Option"},
    };
    std::vector<std::string> edits{"-i", "(0012,0062)=YES", "-e", "(0012,0064)"};
    std::string description = "(0012,0063)=";
    for (size_t i = 0; i < std::size(kMethod); ++i) {
        const std::string item = "(0012,0064)[" + std::to_string(i) + "].";
        edits.insert(edits.end(), {"-i", item + "(0008,0100)=" + kMethod[i].value, "-i", item + "(0008,0102)=DCM", "-i",
                                   item + "(0008,0104)=" + kMethod[i].meaning});
        description += (i ? "\\" : "") + std::string(kMethod[i].meaning);
    }
    edits.insert(edits.end(), {"-i", description, "-i", "(0028,0303)=UNMODIFIED"});
    return edits;
}

}  // namespace qv
