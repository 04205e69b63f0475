#pragma once
// The Maker's vectorise cache: at most one cached entry, bounded by a byte budget.
#include <cstddef>

namespace maker::session {

class Session {
public:
    explicit Session(std::size_t budget_bytes = 0) : budget_(budget_bytes) {}
    std::size_t budget() const { return budget_; }
    bool has_entry() const { return has_entry_; }

private:
    std::size_t budget_;
    bool has_entry_ = false;
};

}  // namespace maker::session
