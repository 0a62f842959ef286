#include "manager/exchange/DatasetListing.h"

#include <charconv>

namespace qv {

namespace {

bool hexWord(std::string_view text, uint16_t& value) {
    if (text.size() != 4) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + 4, value, 16);
    return ec == std::errc() && end == text.data() + 4;
}

// +Qn writes every byte outside printable ASCII, and the XML specials, as XML references.
std::string unquoted(std::string_view quoted) {
    std::string out;
    for (size_t i = 0; i < quoted.size(); ++i) {
        if (quoted[i] != '&') {
            out += quoted[i];
            continue;
        }
        const size_t semicolon = quoted.find(';', i);
        if (semicolon == std::string_view::npos) {
            out += quoted.substr(i);
            break;
        }
        const std::string_view entity = quoted.substr(i + 1, semicolon - i - 1);
        unsigned code = 0;
        const bool numeric = entity.size() > 1 && entity[0] == '#' &&
                             std::from_chars(entity.data() + 1, entity.data() + entity.size(), code).ec == std::errc();
        if (entity == "amp")
            out += '&';
        else if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (numeric && code < 256)
            out += static_cast<char>(code);
        else
            out += quoted.substr(i, semicolon - i + 1);
        i = semicolon;
    }
    return out;
}

// One listed line: "(gggg,eeee) VR value  # length, multiplicity name", indented two blanks
// per level (elements of a sequence's items four blanks deeper than the sequence).
struct ListedLine {
    size_t indent = 0;
    uint16_t group = 0, element = 0;
    std::string vr;
    std::optional<std::string> text;
};

std::optional<ListedLine> parseLine(std::string_view line) {
    ListedLine l;
    while (l.indent < line.size() && line[l.indent] == ' ') ++l.indent;
    line.remove_prefix(l.indent);
    if (line.size() < 15 || line[0] != '(' || line[5] != ',' || line[10] != ')' || line[11] != ' ' || line[14] != ' ')
        return std::nullopt;
    if (!hexWord(line.substr(1, 4), l.group) || !hexWord(line.substr(6, 4), l.element)) return std::nullopt;
    l.vr = std::string(line.substr(12, 2));
    const std::string_view rest = line.substr(15);
    // A text value is bracketed; its closing bracket is the last one of the line, since the
    // comment after it names the attribute in words without brackets.
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.rfind(']');
        if (close == std::string_view::npos || close == 0) return std::nullopt;
        l.text = unquoted(rest.substr(1, close - 1));
    } else if (rest.starts_with("(no value available)")) {
        l.text = std::string();
    }
    return l;
}

}  // namespace

std::vector<std::string> datasetListingArguments(const std::string& file) {
    // Quiet, values beyond 4 KB (pixels) not loaded, every loaded value in full, UIDs as numbers,
    // bytes outside ASCII quoted so that each element stays on its line.
    return {"-q", "-M", "+L", "-Un", "+Qn", file};
}

std::optional<ListedDataset> parseDatasetListing(std::string_view listing) {
    ListedDataset top;
    // The data set open at each level: the top, then the current item of a sequence at each
    // depth below.
    std::vector<ListedDataset*> open{&top};
    bool dataSet = false;
    while (!listing.empty()) {
        const size_t end = listing.find('\n');
        const std::string_view line = listing.substr(0, end);
        listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
        if (line.starts_with("# Dicom-Data-Set")) dataSet = true;
        if (line.empty() || line[0] == '#') continue;
        std::optional<ListedLine> l = parseLine(line);
        if (!l) return std::nullopt;
        if (!dataSet && l->group == 0x0002) continue;  // the file meta group
        const size_t level = l->indent / 4;
        if (level >= open.size()) return std::nullopt;
        if (l->group == 0xFFFE) {
            // An item opens at two blanks below its sequence; delimiters close nothing here.
            if (l->element != 0xE000 || l->indent % 4 != 2) continue;
            open.resize(level + 1);
            ListedDataset& parent = *open[level];
            // Items of a non-sequence (fragments of compressed pixel data) hold no elements.
            if (parent.empty() || parent.back().vr != "SQ") continue;
            parent.back().items.emplace_back();
            open.push_back(&parent.back().items.back());
            continue;
        }
        if (l->indent % 4 != 0) return std::nullopt;
        open.resize(level + 1);
        open[level]->push_back(ListedElement{l->group, l->element, std::move(l->vr), std::move(l->text), {}});
    }
    if (!dataSet) return std::nullopt;
    return top;
}

}  // namespace qv
