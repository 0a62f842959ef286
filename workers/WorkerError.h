#pragma once
// A failure that ends a worker run without a result: bad arguments, an unreadable input, a
// baseline that cannot be formed, an unwritable result.
#include <stdexcept>
#include <string>

namespace qv {

class WorkerError : public std::runtime_error {
public:
    explicit WorkerError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace qv
