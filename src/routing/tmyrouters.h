#pragma once

#include "routing/tmyrouter.h"

#include <vector>

namespace qv {

// A route list: always exactly 20000 entries, never resized; the operations
// use the entries whose destionation is not empty.
class Tmyrouters {
public:
    static constexpr int kEntries = 20000;

    Tmyrouters() : entries_(kEntries) {}

    int size() const { return kEntries; }
    Tmyrouter& operator[](int i) { return entries_[std::size_t(i)]; }
    const Tmyrouter& operator[](int i) const { return entries_[std::size_t(i)]; }

    auto begin() const { return entries_.cbegin(); }
    auto end() const { return entries_.cend(); }

    void clearDestinations() {
        for (Tmyrouter& entry : entries_)
            entry.destionation.clear();
    }

private:
    std::vector<Tmyrouter> entries_;
};

} // namespace qv
