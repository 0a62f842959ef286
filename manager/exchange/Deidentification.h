#pragma once
// What an anonymised copy keeps of its source, as dcmodify edits of the copy: the confidentiality
// profile applied to every attribute at every depth, with the options Retain Longitudinal
// Temporal Information with Full Dates, Clean Descriptors (the series description, cleaned of
// the patient's name and ID) and Retain Safe Private (the Siemens CSA headers that mosaics
// need); overlays and curves removed; the method recorded in the copy.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manager/exchange/DatasetListing.h"

namespace qv {

// One new UID for each original one, shared by every image of an anonymisation run, so that
// the images of one study, series or frame of reference stay together and references between
// them still hold.
class UidMap {
public:
    // The new UID of an original; an empty original stays empty. Files may pad a UID
    // differently, so the key is the UID without its padding.
    std::string replacement(const std::string& original);

private:
    std::map<std::string, std::string> map_;
};

// A new UID under the UUID-derived root "2.25".
std::string newUid();

// A UID as read, without the NUL or blank that pads an odd length.
std::string withoutPadding(std::string uid);

constexpr uint32_t tagKey(uint16_t group, uint16_t element) { return uint32_t{group} << 16 | element; }

// The series description without the words of the patient's name and ID ("HEAD 2.5mm DOE
// JOHN" of DOE^JOHN becomes "HEAD 2.5mm"), as bytes in the file's character set.
std::string cleanedDescription(std::string_view description, std::string_view patientName,
                               std::string_view patientId, std::string_view characterSet);

// The dcmodify arguments that de-identify a copy whose data set is `dataset`. The top-level
// attributes in `rewrittenElsewhere` are left to the caller, which gives them new values.
std::vector<std::string> deidentificationEdits(const ListedDataset& dataset, UidMap& uids,
                                               std::span<const uint32_t> rewrittenElsewhere);

// The dcmodify arguments that record how the copy was de-identified.
std::vector<std::string> deidentificationMethodEdits();

}  // namespace qv
