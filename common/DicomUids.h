#pragma once
// The system's own DICOM UIDs. Without a registered organisation root we use a 2.25 root
// derived from one UUID; it leaves 20 characters for the suffixes of generated UIDs.
#include <string_view>

namespace qv {

inline constexpr std::string_view GENERATEDUIDROOT = "2.25.187923093880829037039402611429364557305";
inline constexpr std::string_view IMPLEMENTATIONCLASSUID = "2.25.187923093880829037039402611429364557305.0.1";
inline constexpr std::string_view DEFAULTSOPINSTANCEUID = "2.25.187923093880829037039402611429364557305.0.2";

}  // namespace qv
