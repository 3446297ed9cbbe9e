#include "ModuleQuantities.h"

namespace ModuleQuantities {

bool Quantity::accepts(uint16_t value) const {
    // A signed quantity's register holds its value as a 16-bit word.
    const int32_t v = min < 0 ? int32_t{static_cast<int16_t>(value)} : int32_t{value};
    if (v < min || v > max)
        return false;
    if (codes == nullptr)
        return true;
    for (uint8_t i = 0; i < codeCount; ++i) {
        if (codes[i].code == v)
            return true;
    }
    return false;
}

const Quantity* At(uint16_t reg) {
    for (const Quantity* q : kAll) {
        if (q->holds(reg))
            return q;
    }
    return nullptr;
}

} // namespace ModuleQuantities
