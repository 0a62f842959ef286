#pragma once
// A DICOM file's elements as DCMTK's dcmdump lists them (dcmdump -q -M +L -Un +Qn): tags,
// value representations, the bytes of text values, and the items of sequences, at every depth.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct ListedElement;
using ListedDataset = std::vector<ListedElement>;

struct ListedElement {
    uint16_t group = 0, element = 0;
    std::string vr;                   // as listed; "??" when unknown
    std::optional<std::string> text;  // the value's bytes, for values listed as text; none for numbers and binary
    std::vector<ListedDataset> items;  // of a sequence
};

// The arguments that make dcmdump list a file in the form parsed below.
std::vector<std::string> datasetListingArguments(const std::string& file);

// The data set of a listing (the file meta group left out); none when the text is no such
// listing.
std::optional<ListedDataset> parseDatasetListing(std::string_view listing);

}  // namespace qv
