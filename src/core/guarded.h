#pragma once

namespace qv {

// Runs one step of a sequence whose steps each swallow their own failure,
// so that the next step still runs.
template <typename Step> void guarded(Step&& step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

} // namespace qv
