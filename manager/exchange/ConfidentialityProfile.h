#pragma once
// DICOM's table of the attributes that the Application Level Confidentiality Profile acts on:
// for each, the Basic Profile's action and the actions of the options this system applies
// where they differ. One row per attribute; repeating groups and private attributes as rows
// that match many tags.
#include <cstdint>
#include <span>

namespace qv {

// The Basic Profile's action, as the table writes it: X remove, Z empty (or dummy), D dummy,
// U a new UID, and combinations where the choice depends on what the object's definition
// requires (XZU: X, Z, or the sequence with its UIDs replaced).
enum class BasicAction : uint8_t { X, Z, D, U, XZ, XD, XZD, ZD, XZU };
// An option's action where it differs from the Basic Profile's: K keep, C clean.
enum class OptionAction : uint8_t { None, K, C };

struct ProfileAttribute {
    const char* tag;   // "(gggg,eeee)"; "XX" in a repeating group; "(GGGG,EEEE)" for every private attribute
    const char* name;
    BasicAction basic;
    OptionAction fullDates;         // Retain Longitudinal Temporal Information with Full Dates
    OptionAction cleanDescriptors;  // Clean Descriptors
    OptionAction safePrivate;       // Retain Safe Private
};

std::span<const ProfileAttribute> confidentialityProfile();

// The row of an attribute: its own, else that of its repeating group, else the private row for
// an odd group; null when the table does not list it.
const ProfileAttribute* profileRowOf(uint16_t group, uint16_t element);

}  // namespace qv
